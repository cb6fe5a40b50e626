// The crash-point sweep of the formats, in one process on virtual time: a format cut at
// every one of its commands by an unplug, a failure or a lost reply, then a second
// format (after a new admission, as a new start of the tool) run to the end. After it
// the initial password opens the drive (user format), or the drive waits for its first
// password (full format), and the user unit holds a FAT file system fsck.fat accepts.
// Before every user format the person's own password is set, and after the cut the drive
// must open with the password its page 1 names (the person's or the initial one), never
// asking for a previous password: the pages and the area always agree or the area waits
// on the temporary password. kxra's own sweep (tests/programs) and the desktop's cut the
// shipped programs at a sample of these points.

#include "flow_harness.h"

#include "drive/config_reset.h"
#include "drive/hap_pages.h"
#include "flows/format/user_format_flow.h"
#include "flows/password/change_password.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"
#include "vdrive/drive_access.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

constexpr const char* kInitial = "Init#2024";
constexpr const char* kOwn = "Own#56789";

struct SweepCase {
    const char* name;
    bool full;
    const char* fault;
    std::uint64_t stride = 1; // every command, or every Nth to keep the run to minutes
};

// A failure names the case, not the bytes of the struct.
void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormatCutAtEveryCommand : public ::testing::TestWithParam<SweepCase> {
protected:
    static vdrive::CreateOptions options(bool full)
    {
        vdrive::CreateOptions o;
        o.initialPassword = full ? "Mine#2024" : kInitial;
        o.firstUseChange = false;
        o.adminKey = !full;
        o.failLimit = 3;
        o.userSectors = 32768;
        return o;
    }

    // A new start of the tool and one format; the exit code when the process ended.
    std::optional<int> startAndFormat(
        FlowHarness& h, const std::optional<std::string>& faultKind = {}, std::uint64_t at = 0)
    {
        h.ui = ScriptedUi {};
        h.flow.facts = {};
        if (h.admit().result.status != flows::FlowStatus::Done)
            return std::nullopt;
        if (faultKind)
            h.drive.armFault(*faultKind, at);
        flows::FormatServices services;
        services.resetConfiguration = [&h] { return drive::DevResetUFD(h.stack.drive, h.state.Device); };
        // The stack's operations alone: the harness's own ones disarm faults.
        flows::PasswordFlow passwordFlow { h.ctx, h.stack.ops, h.flow.facts };
        flows::UserFormatFlow flow(passwordFlow, services);
        h.ui.type(flows::format_control::InitialPassword, kInitial);
        h.ui.answerYesNo(true);
        try {
            flow.start();
            if (flow.outcome() == flows::FormatOutcome::Open)
                flow.onOk();
        } catch (const ProcessEnded& end) {
            return end.exitCode;
        }
        return std::nullopt;
    }

    // The person's own password instead of the initial one (a user format only).
    static void useOwnPassword(FlowHarness& h)
    {
        h.ui = ScriptedUi {};
        h.flow.facts = {};
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
        ASSERT_EQ(flows::ChangePassword(h.flow, flows::PasswordBlock::fromText(kInitial),
                      flows::PasswordBlock::fromText(kOwn), flows::PasswordBlock::fromText(kOwn), ""),
            flows::ChangeOk);
    }

    // After a cut: the password page 1 names opens the drive, or the drive says that the
    // format is to be run again; it never asks for a previous password.
    static void expectOpensWithThePasswordItsPagesName(FlowHarness& h)
    {
        h.ui = ScriptedUi {};
        h.flow.facts = {};
        if (h.admit().layout != flows::Layout::Unlock)
            return; // the cut came before the pages were read: the second format tells
        const drive::ConfigPage p1 = h.page(1);
        const drive::ConfigPage p5 = h.page(5);
        const bool initialNamed = drive::ReadView<drive::HAP1>(p1)->verifier()
            == drive::ReadView<drive::HAP5>(p5)->initialVerifier();
        const auto unlocked = h.unlock(initialNamed ? kInitial : kOwn);
        EXPECT_TRUE(unlocked.outcome == flows::UnlockOutcome::Opened
            || unlocked.outcome == flows::UnlockOutcome::FormatNeeded)
            << "page 1 names the " << (initialNamed ? "initial" : "person's") << " password; outcome "
            << static_cast<int>(unlocked.outcome) << "; " << ::testing::PrintToString(h.ui.messageTexts());
        h.ops.closePrivate();
    }

    static std::uint64_t commandsSeen(FlowHarness& h)
    {
        const auto faults = vdrive::loadFaults(h.drive.paths(), nullptr);
        return faults ? faults->count : 0;
    }

    void expectUsable(FlowHarness& h)
    {
        const std::string image = h.drive.paths().image(0).string();
        TempDir dir;
        const std::string partition = (dir / "partition.img").string();
        ASSERT_TRUE(extractPartition(image, 32 * 512, partition));
        const auto fsck = runTool({ "fsck.fat", "-n", partition });
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        h.ui = ScriptedUi {};
        h.flow.facts = {};
        if (GetParam().full) {
            EXPECT_EQ(h.admit().layout, flows::Layout::Register);
            return;
        }
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
        EXPECT_EQ(h.unlock(kInitial).outcome, flows::UnlockOutcome::Opened);
        EXPECT_EQ(h.ops.closePrivate(), 0);
    }
};

// Under AddressSanitizer each command costs many times more, and under Wine each check
// by fsck.fat starts a host program through Wine: there the sweep takes every 8th command
// (a different sample per case, as the strides differ), so it ends within ctest's time
// limit; the plain Linux build cuts at every command.
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
constexpr std::uint64_t kSanitizerThinning = 8;
#else
constexpr std::uint64_t kSanitizerThinning = 1;
#endif

TEST_P(FormatCutAtEveryCommand, ASecondFormatFinishesIt)
{
    const SweepCase& c = GetParam();
    FlowHarness h(options(c.full));
    // How many commands a whole format sends (counted by an armed fault that never comes).
    ASSERT_EQ(startAndFormat(h, "fail", 1'000'000), 0);
    const std::uint64_t total = commandsSeen(h);
    h.drive.clearFaults();
    ASSERT_GT(total, 10u);

    for (std::uint64_t k = 1; k <= total; k += c.stride * kSanitizerThinning) {
        SCOPED_TRACE("cut at command " + std::to_string(k) + " of " + std::to_string(total));
        if (!c.full)
            useOwnPassword(h);
        const auto cut = startAndFormat(h, c.fault, k);
        h.drive.clearFaults();
        h.drive.plug();
        if (!c.full)
            expectOpensWithThePasswordItsPagesName(h);
        const auto second = startAndFormat(h);
        ASSERT_EQ(second, 0) << "first ended with " << (cut ? std::to_string(*cut) : "the dialog open")
                             << "; messages of the second: " << ::testing::PrintToString(h.ui.messageTexts())
                             << ::testing::PrintToString(h.ui.messageIds());
        expectUsable(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatCutAtEveryCommand,
    ::testing::Values(SweepCase { "UserUnplug", false, "unplug" }, SweepCase { "UserFail", false, "fail" },
        SweepCase { "UserDrop", false, "drop" }, SweepCase { "FullUnplug", true, "unplug" },
        SweepCase { "FullFail", true, "fail", 2 }, SweepCase { "FullDrop", true, "drop", 3 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test

namespace kxra::test {
namespace {

// A full format cut inside its page wipe leaves pages zeroed without their access
// code: the next start must make them readable again, page 5 included.
TEST(FormatCutInsideThePageWipe, EveryWipedPageIsInitialisedAgainAtTheNextStart)
{
    for (const unsigned wiped : { 1u, 4u, 5u, 13u }) {
        SCOPED_TRACE("page " + std::to_string(wiped) + " wiped");
        vdrive::CreateOptions o;
        o.adminKey = false;
        o.userSectors = 32768;
        FlowHarness h(o);
        const drive::ConfigPage zero {};
        ASSERT_EQ(h.drive.commands().CmdWritePageRaw(h.drive.manageUnit(), wiped, zero), 0);
        const auto admitted = h.admit();
        EXPECT_EQ(admitted.result.status, flows::FlowStatus::Done)
            << ::testing::PrintToString(h.ui.messageTexts()) << ::testing::PrintToString(h.ui.messageIds());
    }
}

} // namespace
} // namespace kxra::test
