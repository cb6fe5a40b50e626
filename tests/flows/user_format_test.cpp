// The user format and the full format against a virtual drive, with the real mkfs.fat:
// the drive goes back to its administrator's state (or the factory state), the initial
// password opens it again, and a format whose password change did not take leaves pages
// that name the password the area really takes.

#include "flow_harness.h"

#include "drive/config_reset.h"
#include "drive/hap_pages.h"
#include "flows/format/user_format_flow.h"
#include "flows/password/change_password.h"
#include "flows/password_block.h"
#include "strings/message_ids.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"
#include "vdrive/drive_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kxra::test {
namespace {

using flows::FormatMode;
using flows::FormatOutcome;
using flows::UserFormatFlow;
namespace ctl = flows::format_control;

constexpr const char* kInitial = "Init#2024";

vdrive::CreateOptions adminDrive(const std::string& initial = kInitial, bool caseInsensitive = false)
{
    vdrive::CreateOptions o;
    o.initialPassword = initial;
    o.firstUseChange = false;
    o.caseInsensitive = caseInsensitive;
    o.failLimit = 3;
    o.pinBase = 0x1234;
    o.idName = "BOB-DRIVE";
    return o;
}

std::array<std::uint8_t, 16> block16(const std::string& text)
{
    std::array<std::uint8_t, 16> b {};
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), b.begin());
    return b;
}

// A drive in use: the user changed the password, typed it wrongly until it locked,
// holds a UserID-code and a wrong Pin-code, registered AutoLogin, and has a file.
void useTheDrive(FlowHarness& h, const std::string& initial)
{
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    ASSERT_EQ(
        flows::ChangePassword(h.flow, flows::PasswordBlock::fromText(initial),
            flows::PasswordBlock::fromText("Changed#99"), flows::PasswordBlock::fromText("Changed#99"), ""),
        flows::ChangeOk);
    h.editPage(3, [](drive::ConfigPage& p) {
        p[1] = 4; // locked
        drive::HAP3(p).setPendingUserIdCode(4711);
        p[13] = 2;
        p[121] = 1;
    });
    h.editPage(12, [](drive::ConfigPage& p) { std::fill_n(p.begin(), 300, 0x5A); });
    h.editPage(13, [](drive::ConfigPage& p) {
        std::fill_n(p.begin(), 256, 0x5A);
        std::copy_n("MYDRIVE", 7, p.begin() + 260);
    });
    ASSERT_EQ(h.userAreaPassword(), block16("Changed#99"));
}

// Runs start, the typed initial password, yes, OK; the process end is caught.
std::optional<int> runFormat(
    FlowHarness& h, UserFormatFlow& flow, const std::optional<std::string>& typed, bool yes = true)
{
    flow.start();
    if (typed)
        h.ui.type(ctl::InitialPassword, *typed);
    h.ui.answerYesNo(yes);
    try {
        flow.onOk();
    } catch (const ProcessEnded& end) {
        return end.exitCode;
    }
    return std::nullopt;
}

flows::FormatServices services(FlowHarness& h)
{
    flows::FormatServices s;
    s.resetConfiguration = [&h] { return drive::DevResetUFD(h.stack.drive, h.state.Device); };
    return s;
}

// The user unit holds a fresh FAT file system labelled USER_DRV, judged by fsck.fat and mtools.
void expectFreshUserUnit(FlowHarness& h)
{
    const std::string image = h.drive.paths().image(0).string();
    TempDir dir;
    const std::string partition = (dir / "partition.img").string();
    ASSERT_TRUE(extractPartition(image, 32 * 512, partition));
    const auto fsck = runTool({ "fsck.fat", "-n", partition });
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const auto list = runTool({ "mdir", "-i", image + "@@16384", "::" });
    EXPECT_NE(list.output.find("USER_DRV"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("No files"), std::string::npos) << list.output;
}

TEST(UserFormat, ReturnsADrivenDriveToItsAdministratorsStateAndTheInitialPasswordOpensIt)
{
    FlowHarness h(adminDrive());
    useTheDrive(h, kInitial);
    const drive::ConfigPage p5 = h.page(5);
    UserFormatFlow flow(h.flow, services(h));
    ASSERT_EQ(runFormat(h, flow, std::string(kInitial)), 0);
    EXPECT_EQ(flow.outcome(), FormatOutcome::Completed);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::UserFormatDone);
    EXPECT_EQ(h.ui.control(ctl::Ok).text, "User Format") << "the caption is put back";

    EXPECT_EQ(h.userAreaPassword(), block16(kInitial));
    const drive::ConfigPage p1 = h.page(1);
    EXPECT_TRUE(std::equal(p1.begin(), p1.begin() + 193, p5.begin()));
    drive::ConfigPage p3 = h.page(3);
    EXPECT_EQ(p3[1], 0);
    EXPECT_EQ(p3[13], 0);
    EXPECT_EQ(drive::HAP3(p3).pendingUserIdCode(), 0u);
    const drive::ConfigPage p2 = h.page(2);
    EXPECT_TRUE(std::equal(p2.begin() + 128, p2.begin() + 192, p5.begin() + 193)) << "the record is restored";
    const drive::ConfigPage p12 = h.page(12);
    EXPECT_TRUE(std::all_of(p12.begin(), p12.end(), [](auto b) { return b == 0; }));
    const drive::ConfigPage p13 = h.page(13);
    EXPECT_TRUE(std::all_of(p13.begin(), p13.begin() + 276, [](auto b) { return b == 0; }));
    EXPECT_EQ(h.loggedEvents().back(), 8);
    expectFreshUserUnit(h);

    // A new start of the tool: the initial password opens the drive.
    h.ui = ScriptedUi {};
    h.flow.facts = {};
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    EXPECT_EQ(h.unlock(kInitial).outcome, flows::UnlockOutcome::Opened);
}

struct PasswordCase {
    const char* name;
    std::string initial;
    bool caseInsensitive;
    std::string typed;
    std::optional<int> message; // the refusal; nothing when the format completes
};

class InitialPassword : public ::testing::TestWithParam<PasswordCase> { };

TEST_P(InitialPassword, IsComparedAsTheDriveStoresIt)
{
    const PasswordCase& c = GetParam();
    FlowHarness h(adminDrive(c.initial, c.caseInsensitive));
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    const drive::ConfigPage p1 = h.page(1);
    UserFormatFlow flow(h.flow, services(h));
    const auto exit = runFormat(h, flow, c.typed);
    if (!c.message) {
        EXPECT_EQ(exit, 0);
        return;
    }
    EXPECT_FALSE(exit);
    EXPECT_EQ(flow.outcome(), FormatOutcome::Open);
    EXPECT_EQ(h.ui.messageIds().back(), *c.message);
    EXPECT_EQ(h.ui.focus(), ctl::InitialPassword);
    EXPECT_EQ(h.ops.resets, 0) << "nothing is formatted";
    EXPECT_EQ(h.page(1), p1);
    EXPECT_TRUE(h.ui.control(ctl::Cancel).enabled);
}

INSTANTIATE_TEST_SUITE_P(UserFormat, InitialPassword,
    ::testing::Values(PasswordCase { "Empty", kInitial, false, "", strings::msg::NoInitialPassword },
        PasswordCase { "Wrong", kInitial, false, "Init#2025", strings::msg::InitialPasswordWrong },
        PasswordCase { "SeventeenComparedOnSixteen", "Sixteen-chars-16", false, "Sixteen-chars-16+more", {} },
        PasswordCase { "LowerCaseOnACaseFoldingDrive", kInitial, true, "init#2024", {} },
        PasswordCase { "LowerCaseOnACaseSensitiveDrive", kInitial, false, "init#2024",
            strings::msg::InitialPasswordWrong }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserFormat, NoADisabledFormatOrAnotherDriveTouchesNothing)
{
    struct Case {
        const char* name;
        bool yes;
        std::uint8_t disabledByte;
        std::optional<int> message;
        bool anotherDrive = false; // pages 1 and 2 no longer those of the admitted drive
        FormatOutcome outcome = FormatOutcome::Closed; // another drive: said, the window stays
    };
    const Case cases[] = { { "no", false, 0, {} }, { "disabled", true, 1, strings::msg::UserFormatDisabled },
        { "disabled 2", true, 2, strings::msg::UserFormatDisabled },
        { "another drive", true, 0, strings::msg::NotTheFirstDrive, true, FormatOutcome::Open } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness h(adminDrive());
        h.editPage(3, [&](drive::ConfigPage& p) { p[15] = c.disabledByte; });
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
        if (c.anotherDrive)
            h.state.AdmittedIdentity[0] ^= 0xFF;
        const drive::ConfigPage p1 = h.page(1), p3 = h.page(3);
        UserFormatFlow flow(h.flow, services(h));
        EXPECT_FALSE(runFormat(h, flow, std::string(kInitial), c.yes));
        EXPECT_EQ(flow.outcome(), c.outcome);
        if (c.message) {
            EXPECT_EQ(h.ui.messageIds().back(), *c.message);
        } else {
            EXPECT_TRUE(h.ui.messageIds().empty());
        }
        EXPECT_EQ(h.ops.resets, 0);
        EXPECT_EQ(h.page(1), p1);
        EXPECT_EQ(h.page(3), p3);
        EXPECT_EQ(h.userAreaPassword(), block16(kInitial));
    }
}

TEST(UserFormat, ADrivePreparedWithoutPasswordAsksNoneAndKeepsTheTemporaryPassword)
{
    vdrive::CreateOptions o;
    o.failLimit = 3;
    FlowHarness h(o);
    h.admit();
    UserFormatFlow flow(h.flow, services(h));
    flow.start();
    EXPECT_EQ(flow.mode(), FormatMode::UserWithoutPassword);
    EXPECT_FALSE(h.ui.control(ctl::InitialPassword).visible);
    EXPECT_EQ(h.ui.control(ctl::Title).text, "User Format");
    h.ui.answerYesNo(true);
    try {
        flow.onOk();
        FAIL() << "the process goes on";
    } catch (const ProcessEnded& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(h.userAreaPassword(), vdrive::kTemporaryPassword);
    EXPECT_EQ(h.page(1)[192], 2);
    EXPECT_EQ(h.ops.resets, 1);
}

TEST(UserFormat, ShowsTheInitialHintOnlyWhenTheAdministratorLeftOne)
{
    FlowHarness h(adminDrive());
    h.editPage(5, [](drive::ConfigPage& p) {
        p[257] = 0;
        std::copy_n("ask the office", 14, p.begin() + 258);
    });
    h.admit();
    UserFormatFlow flow(h.flow, services(h));
    flow.start();
    EXPECT_TRUE(h.ui.control(ctl::HintLabel).visible);
    EXPECT_EQ(h.ui.control(ctl::Hint).text, "ask the office");
    EXPECT_EQ(h.ui.control(ctl::Title).text, "User Format   ID-name: BOB-DRIVE");
}

TEST(FullFormat, ResetsEveryPageButKeepsTheAdministratorsBytesOfPageThree)
{
    vdrive::CreateOptions o;
    o.adminKey = false;
    o.initialPassword = "Mine#2024";
    o.firstUseChange = false;
    FlowHarness h(o);
    h.editPage(3, [](drive::ConfigPage& p) {
        for (std::size_t i = 24; i < 32; ++i)
            p[i] = static_cast<std::uint8_t>(0xA0 + i);
        for (std::size_t i = 99; i < 104; ++i)
            p[i] = static_cast<std::uint8_t>(0x30 + i);
        p[1] = 2;
    });
    const drive::ConfigPage before = h.page(3);
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    UserFormatFlow flow(h.flow, services(h));
    flow.start();
    EXPECT_EQ(flow.mode(), FormatMode::Full);
    EXPECT_EQ(h.ui.control(ctl::Title).text, "Full Format");
    EXPECT_FALSE(h.ui.control(ctl::InitialPassword).visible);
    h.ui.answerYesNo(true);
    try {
        flow.onOk();
        FAIL() << "the process goes on";
    } catch (const ProcessEnded& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::FullFormatDone);
    EXPECT_EQ(h.ui.questions().at(0).stringId, strings::msg::FullFormatQuestion);
    const drive::ConfigPage after = h.page(3);
    EXPECT_TRUE(std::equal(after.begin() + 24, after.begin() + 32, before.begin() + 24));
    EXPECT_TRUE(std::equal(after.begin() + 99, after.begin() + 104, before.begin() + 99));
    EXPECT_EQ(after[1], 0);
    const drive::ConfigPage p1 = h.page(1);
    EXPECT_TRUE(std::all_of(p1.begin(), p1.begin() + 128, [](auto b) { return b == 0; })) << "no password";
    EXPECT_EQ(h.userAreaPassword(), vdrive::kTemporaryPassword);
    expectFreshUserUnit(h);
}

// The drive loses the change's reply, or refuses the change once: the format asks the
// area which password it takes and ends with the initial password in both.
TEST(UserFormat, AChangeWhoseReplyIsLostOrRefusedOnceStillEndsOnTheInitialPassword)
{
    for (const char* fault : { "drop", "fail" }) {
        SCOPED_TRACE(fault);
        FlowHarness h(adminDrive());
        useTheDrive(h, kInitial);
        h.ops.faultAtChange = fault;
        UserFormatFlow flow(h.flow, services(h));
        EXPECT_EQ(runFormat(h, flow, std::string(kInitial)), 0);
        EXPECT_EQ(h.userAreaPassword(), block16(kInitial));
        h.ui = ScriptedUi {};
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
        EXPECT_EQ(h.unlock(kInitial).outcome, flows::UnlockOutcome::Opened);
    }
}

// The reset never reached the area, and the change from the temporary password cannot
// be made: the pages keep naming the user's own password, which still opens the drive.
TEST(UserFormat, AnAreaThatWasNeverResetKeepsPagesThatOpenIt)
{
    class ResetRefused : public VirtualSessionOps {
    public:
        using VirtualSessionOps::VirtualSessionOps;
        int resetUserDrive(const std::string&) override { return 4; }
    };
    FlowHarness h(adminDrive());
    useTheDrive(h, kInitial);
    const drive::ConfigPage p1 = h.page(1);
    ResetRefused ops(h.drive, h.stack.ops);
    flows::PasswordFlow passwordFlow { h.ctx, ops };
    passwordFlow.facts = h.flow.facts;
    UserFormatFlow flow(passwordFlow, services(h));
    EXPECT_EQ(runFormat(h, flow, std::string(kInitial)), -1);
    EXPECT_EQ(flow.outcome(), FormatOutcome::Failed);
    const auto texts = h.ui.messageTexts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "SYSTEM-ERROR: DevResetDrive (error-code: 4)"), texts.end());
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "SYSTEM-ERROR: SDM_ChangePrivateAreaPassword"), texts.end());
    const auto ids = h.ui.messageIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), strings::msg::UserFormatDone), 0) << "no completion claimed";
    EXPECT_EQ(h.page(1), p1);
    EXPECT_EQ(h.userAreaPassword(), block16("Changed#99"));
}

} // namespace
} // namespace kxra::test
