// Every multi-command operation of kxra cut at every command index by an unplug, a lost
// reply or a failed command: afterwards the drive, plugged in again, opens with the old
// or the new password and the cut never raised the failure count.

#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kxra::test {
namespace {

constexpr const char* kOld = "Init#2024";
constexpr const char* kNew = "New#Pass1";

enum class Cut { Unplug, Drop, Fail };

const char* cutOption(Cut cut)
{
    switch (cut) {
    case Cut::Unplug:
        return "--unplug";
    case Cut::Drop:
        return "--drop";
    case Cut::Fail:
        return "--fail";
    }
    return "";
}

struct Case {
    const char* name;
    std::vector<std::string> createOptions;
    std::vector<std::string> command; // kxra arguments of the operation cut
    std::string input; // its standard input
    bool registration = false; // the old state has no password
    bool pinUnlock = false; // the drive is locked first; the operation lifts the lock
};

std::string lines(std::initializer_list<const char*> texts)
{
    std::string text;
    for (const char* t : texts)
        text += std::string(t) + "\n";
    return text;
}

// The drive of a case, made once and put back before every cut.
class CutFixture {
public:
    explicit CutFixture(const Case& c)
        : m_case(c)
        , m_drive(c.createOptions)
        , m_template(m_drive.bus().parent_path() / "template")
    {
        if (c.pinUnlock)
            lockWithPin();
        EXPECT_EQ(m_drive.plug().exitCode, 0);
        m_before = readDrivePages(m_drive).text;
        EXPECT_EQ(m_drive.unplug().exitCode, 0);
        std::filesystem::copy(m_drive.drive(), m_template, std::filesystem::copy_options::recursive);
    }

    // Pages 1 and 3 before the operation.
    const std::string& before() const { return m_before; }

    VirtualBusDrive& drive() { return m_drive; }
    const std::string& pin() const { return m_pin; }

    void restore()
    {
        m_drive.unplug();
        std::filesystem::remove_all(m_drive.drive());
        std::filesystem::copy(m_template, m_drive.drive(), std::filesystem::copy_options::recursive);
        ASSERT_EQ(m_drive.plug().exitCode, 0);
    }

private:
    // Locked by wrong passwords, with the UserID-code drawn and its Pin-code known.
    void lockWithPin()
    {
        ASSERT_EQ(m_drive.plug().exitCode, 0);
        for (int i = 0; i < 2; ++i)
            m_drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
        const ProgramResult userId = m_drive.kxra({ "pin-unlock", "--show-user-id" });
        ASSERT_EQ(userId.exitCode, 0) << userId.err;
        const ProgramResult pin
            = m_drive.vdrive("pin-code", { "--user-id", userId.out.substr(0, userId.out.find('\n')) });
        ASSERT_EQ(pin.exitCode, 0) << pin.err;
        m_pin = pin.out.substr(0, pin.out.find('\n'));
        ASSERT_EQ(m_drive.unplug().exitCode, 0);
    }

    const Case& m_case;
    VirtualBusDrive m_drive;
    std::filesystem::path m_template;
    std::string m_pin;
    std::string m_before;
};

// After a cut: plugged again, the count not above what it was, and the drive opens
// with the password page 1 names (finishing a cut change from the previous one).
void expectDriveOpens(CutFixture& fixture, const Case& c, const std::string& before, const std::string& where)
{
    VirtualBusDrive& drive = fixture.drive();
    drive.unplug();
    ASSERT_EQ(drive.plug().exitCode, 0) << where;
    const DrivePages after = readDrivePages(drive);
    ASSERT_TRUE(after.valid) << where;
    const DrivePages old = parseDrivePages(before);
    EXPECT_LE(after.failureCount(), old.failureCount()) << where << ": the cut raised the failure count";

    if (after.failureLimit() != 0 && after.failureCount() > after.failureLimit()) {
        // A pin-code unlock cut before it lifted the lock: it lifts it now.
        const ProgramResult again = drive.kxra({ "pin-unlock", "--pin", fixture.pin() });
        ASSERT_EQ(again.exitCode, 0) << where << "\n" << again.err;
    }
    ProgramResult opened;
    const bool changed = after.verifier() != old.verifier();
    if (!changed && c.registration) {
        opened = drive.kxra({ "--password-stdin", "register" }, lines({ kNew, kNew }));
    } else if (!changed && after.firstUseState() == 1) {
        opened = drive.kxra({ "--password-stdin", "unlock" }, lines({ kOld, kNew, kNew }));
    } else {
        // The new password; the previous one when the drive asks to finish a cut change.
        opened = drive.kxra({ "--password-stdin", "unlock" }, lines({ changed ? kNew : kOld, kOld }));
    }
    EXPECT_EQ(opened.exitCode, 0) << where << "\n" << opened.err;
}

// Every index is cut with KXRA_CUT_STRIDE=1; by default every stride-th one, the three
// kinds of cut starting at different offsets so that together they cover more indexes.
int cutStride()
{
    const char* text = std::getenv("KXRA_CUT_STRIDE");
    const int stride = text != nullptr ? std::atoi(text) : 0;
    return stride > 0 ? stride : 9;
}

class CutOperation : public ::testing::TestWithParam<Case> { };

TEST_P(CutOperation, EveryCommandIndexLeavesADriveThatOpens)
{
    // A cut early in discovery sends the drive onto its HID route, whose waits make one
    // cut take up to half a minute: the sweep runs where it is asked for.
    if (std::getenv("KXRA_CUT_STRIDE") == nullptr)
        GTEST_SKIP() << "set KXRA_CUT_STRIDE=N to cut every N-th command index (1: all)";
    const Case& c = GetParam();
    CutFixture fixture(c);
    VirtualBusDrive& drive = fixture.drive();
    std::vector<std::string> command = c.command;
    if (c.pinUnlock)
        command.insert(command.end(), { "--pin", fixture.pin() });
    const int stride = cutStride();
    int offset = 0;
    for (Cut cut : { Cut::Unplug, Cut::Drop, Cut::Fail }) {
        bool reachedEnd = false;
        const int first = 1 + (offset++ * stride) / 3;
        for (int index = first; index <= 400 && !reachedEnd; index += stride) {
            const std::string where
                = std::string(c.name) + " " + cutOption(cut) + " " + std::to_string(index);
            fixture.restore();
            const std::string& before = fixture.before();
            ASSERT_EQ(drive.vdrive("fault", { cutOption(cut), std::to_string(index) }).exitCode, 0);
            const ProgramResult run = drive.kxra(command, c.input);
            ASSERT_FALSE(run.timedOut) << where;
            // Still armed: the operation ended before its command `index`.
            reachedEnd = std::filesystem::exists(drive.drive() / "faults");
            if (reachedEnd) {
                EXPECT_EQ(run.exitCode, 0) << where << "\n" << run.err;
                break;
            }
            if (run.exitCode == 0 && c.command.back() == "unlock") {
                // Exit 0 only when the unit is open where kxra says.
                const std::string mountPoint = run.out.substr(0, run.out.find('\n'));
                EXPECT_TRUE(!mountPoint.empty() && std::filesystem::is_directory(mountPoint))
                    << where << ": exit 0 without an open unit at '" << mountPoint << "'";
            }
            expectDriveOpens(fixture, c, before, where);
            if (HasFailure())
                return;
        }
        EXPECT_TRUE(reachedEnd) << c.name << ": the operation never ran to its end";
    }
}

const std::vector<std::string> kSmallUnits = { "--user-sectors", "4096", "--manage-sectors", "2048" };

std::vector<std::string> with(std::vector<std::string> options)
{
    options.insert(options.end(), kSmallUnits.begin(), kSmallUnits.end());
    return options;
}

INSTANTIATE_TEST_SUITE_P(Kxra, CutOperation,
    ::testing::Values(Case { "register", with({ "--fail-limit", "3" }), { "--password-stdin", "register" },
                          lines({ kNew, kNew }), true, false },
        Case { "first_use_change", with({ "--initial-password", kOld, "--first-use", "change" }),
            { "--password-stdin", "unlock" }, lines({ kOld, kNew, kNew }), false, false },
        Case { "change_password", with({ "--initial-password", kOld, "--first-use", "normal" }),
            { "--password-stdin", "change-password" }, lines({ kOld, kNew, kNew }), false, false },
        Case { "unlock", with({ "--initial-password", kOld, "--first-use", "normal", "--fail-limit", "3" }),
            { "--password-stdin", "unlock" }, lines({ kOld }), false, false },
        Case { "pin_unlock",
            with({ "--initial-password", kOld, "--first-use", "normal", "--fail-limit", "1", "--pin-base",
                "4660" }),
            { "pin-unlock" }, "", false, true }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
