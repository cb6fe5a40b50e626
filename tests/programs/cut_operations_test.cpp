// Every multi-command operation of kxra cut at a command index by an unplug, a lost
// reply or a failed command (a sample of the indexes by default, every one with
// KXRA_CUT_STRIDE=1): afterwards the drive, plugged in again, opens with the old
// or the new password and the cut never raised the failure count.

#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

namespace kxra::test {
namespace {

constexpr const char* kOld = "Init#2024";
constexpr const char* kNew = "New#Pass1";
// A first registration always asks for a hint.
constexpr const char* kHint = "cut hint";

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
    int seed = 0; // moves the sampled indexes apart between operations
};

// The case's name in test listings (ctest names the test after it).
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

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
        opened = drive.kxra({ "--password-stdin", "register" }, lines({ kNew, kNew, kHint }));
    } else if (!changed && after.firstUseState() == 1) {
        opened = drive.kxra({ "--password-stdin", "unlock" }, lines({ kOld, kNew, kNew }));
    } else {
        // The new password; the previous one when the drive asks to finish a cut change.
        opened = drive.kxra({ "--password-stdin", "unlock" }, lines({ changed ? kNew : kOld, kOld }));
    }
    EXPECT_EQ(opened.exitCode, 0) << where << "\n" << opened.err;
}

// What one uncut run of the operation sends: its number of commands, and the risky
// ones, around which page 1 and the area password may disagree: the last write of
// page 1 and the last change of the area password (a lost reply there leaves the
// program unsure whether it landed).
struct Profile {
    int commands = 0;
    std::set<int> risky;
};

Profile profileOf(CutFixture& fixture, const std::vector<std::string>& command, const std::string& input)
{
    Profile profile;
    const auto trace = fixture.drive().bus().parent_path() / "profile.trace";
    std::filesystem::remove(trace);
    const ProgramResult run = fixture.drive().kxraWith({ { "KXRA_TRACE", trace.string() } }, command, input);
    EXPECT_EQ(run.exitCode, 0) << "the uncut run failed\n" << run.err;
    std::ifstream in(trace);
    std::string line;
    int lastPage1 = 0, lastAreaPassword = 0;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0)
            continue;
        ++profile.commands;
        std::istringstream fields(line);
        std::string tag, route, cdb;
        fields >> tag >> route >> cdb;
        if (cdb.rfind("ff620001", 0) == 0) // save page 1
            lastPage1 = profile.commands;
        if (cdb.rfind("ffa6", 0) == 0) // change the area password
            lastAreaPassword = profile.commands;
    }
    for (int index : { lastPage1, lastAreaPassword })
        if (index > 0)
            profile.risky.insert(index);
    return profile;
}

// Every index is cut with KXRA_CUT_STRIDE=1. By default every 80th, starting at an
// offset that differs by operation and kind of cut, so that together the runs cover
// different indexes, plus the risky ones with every kind: about half a minute per operation.
constexpr int kDefaultStride = 80;

int cutStride()
{
    const char* text = std::getenv("KXRA_CUT_STRIDE");
    const int stride = text != nullptr ? std::atoi(text) : 0;
    return stride > 0 ? stride : kDefaultStride;
}

class CutOperation : public ::testing::TestWithParam<Case> { };

TEST_P(CutOperation, CutCommandIndexesLeaveADriveThatOpens)
{
    const Case& c = GetParam();
    CutFixture fixture(c);
    VirtualBusDrive& drive = fixture.drive();
    std::vector<std::string> command = c.command;
    if (c.pinUnlock)
        command.insert(command.end(), { "--pin", fixture.pin() });
    fixture.restore();
    const Profile profile = profileOf(fixture, command, c.input);
    ASSERT_GT(profile.commands, 0);
    const int stride = cutStride();
    int kind = 0;
    for (Cut cut : { Cut::Unplug, Cut::Drop, Cut::Fail }) {
        std::set<int> indexes = profile.risky;
        const int offset = 1 + (c.seed * 3 + kind++) * 17 % stride;
        for (int index = offset; index <= profile.commands; index += stride)
            indexes.insert(index);
        for (int index : indexes) {
            if (index > profile.commands)
                continue;
            const std::string where
                = std::string(c.name) + " " + cutOption(cut) + " " + std::to_string(index);
            fixture.restore();
            const std::string& before = fixture.before();
            ASSERT_EQ(drive.vdrive("fault", { cutOption(cut), std::to_string(index) }).exitCode, 0);
            const ProgramResult run = drive.kxra(command, c.input);
            ASSERT_FALSE(run.timedOut) << where;
            EXPECT_FALSE(std::filesystem::exists(drive.drive() / "faults"))
                << where << ": the cut never came";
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
                          lines({ kNew, kNew, kHint }), true, false, 0 },
        Case { "first_use_change", with({ "--initial-password", kOld, "--first-use", "change" }),
            { "--password-stdin", "unlock" }, lines({ kOld, kNew, kNew }), false, false, 1 },
        Case { "change_password", with({ "--initial-password", kOld, "--first-use", "normal" }),
            { "--password-stdin", "change-password" }, lines({ kOld, kNew, kNew }), false, false, 2 },
        Case { "unlock", with({ "--initial-password", kOld, "--first-use", "normal", "--fail-limit", "3" }),
            { "--password-stdin", "unlock" }, lines({ kOld }), false, false, 3 },
        Case { "pin_unlock",
            with({ "--initial-password", kOld, "--first-use", "normal", "--fail-limit", "1", "--pin-base",
                "4660" }),
            { "pin-unlock" }, "", false, true, 4 }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
