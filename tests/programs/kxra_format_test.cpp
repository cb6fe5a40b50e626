// kxra user-format and kxra full-format as separate processes against a drive on a
// virtual bus: the questions, the refusals and exit codes, and the crash-point sweep (a
// format cut at every one of its commands by an unplug, a failure or a lost reply, then
// a second format run to the end, after which the drive opens as it should). The user
// unit is judged by fsck.fat and mtools, the pages by kxra-vdrive inspect.

#include "programs/format_checks.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kxra::test {
namespace {

constexpr const char* kInitial = "Init#2024";

std::vector<std::string> adminDrive()
{
    return { "--initial-password", kInitial, "--first-use", "normal", "--fail-limit", "3", "--user-sectors",
        "32768" };
}

std::vector<std::string> userModeDrive()
{
    return { "--no-admin-key", "--initial-password", "Mine#2024", "--first-use", "normal", "--user-sectors",
        "32768" };
}

TEST(KxraFormat, UserFormatBringsBackTheInitialPasswordAndAFreshUnit)
{
    VirtualBusDrive drive(adminDrive());
    ASSERT_EQ(drive.plug().exitCode, 0);
    // Three wrong passwords and one more: locked.
    for (int i = 0; i < 4; ++i)
        drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
    ASSERT_EQ(pageByte(drive, 3, 1), 4);

    const ProgramResult format
        = drive.kxra({ "--password-stdin", "--yes", "user-format" }, std::string(kInitial) + "\n");
    EXPECT_EQ(format.exitCode, 0) << format.err;
    EXPECT_NE(format.err.find("User Format is completed."), std::string::npos) << format.err;
    EXPECT_EQ(format.err.find(kInitial), std::string::npos) << "the password is never shown";
    EXPECT_EQ(pageByte(drive, 3, 1), 0);
    expectFreshUserUnit(drive);
    expectOpensWith(drive, kInitial);
}

TEST(KxraFormat, RefusalsAndTheirExitCodes)
{
    struct Case {
        const char* name;
        bool userMode;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        { "no terminal and no --yes answers no", false, { "--password-stdin", "user-format" },
            std::string(kInitial) + "\n", 8, "Do you start the User Format?" },
        { "wrong initial password", false, { "--password-stdin", "--yes", "user-format" }, "Init#2025\n", 4,
            "The Initial Password is wrong." },
        { "empty initial password", false, { "--password-stdin", "--yes", "user-format" }, "\n", 6,
            "There is no Initial Password." },
        { "no input at all", false, { "--password-stdin", "--yes", "user-format" }, "", 6,
            "initial password" },
        { "full format on an administrator's drive", false, { "--yes", "full-format" }, "", 7,
            "user-format" },
        { "user format on a user-mode drive", true, { "--yes", "user-format" }, "", 7, "full-format" },
        { "a password on the command line", false, { "--password", "x", "user-format" }, "", 2, "never" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualBusDrive drive(c.userMode ? userModeDrive() : adminDrive());
        ASSERT_EQ(drive.plug().exitCode, 0);
        const std::string page1 = pageHex(drive, 1);
        const ProgramResult r = drive.kxra(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(pageHex(drive, 1), page1) << "nothing changed";
        expectOpensWith(drive, c.userMode ? "Mine#2024" : kInitial);
    }
}

TEST(KxraFormat, FullFormatLeavesADriveWaitingForItsFirstPassword)
{
    VirtualBusDrive drive(userModeDrive());
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult format = drive.kxra({ "--yes", "full-format" });
    EXPECT_EQ(format.exitCode, 0) << format.err;
    EXPECT_NE(format.err.find("Full Format is completed."), std::string::npos) << format.err;
    expectFreshUserUnit(drive);
    const ProgramResult registered
        = drive.kxra({ "--password-stdin", "register" }, "Fresh#123\nFresh#123\nhint\n");
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    expectOpensWith(drive, "Fresh#123");
}

// The crash-point sweep through the shipped programs. Every format runs the real waits
// (about six seconds), so the programs are cut at a sample of points spread over the
// format's commands; the flows' sweep (tests/flows/format_sweep_test.cpp) cuts the same
// format at every command on virtual time.
struct SweepCase {
    const char* name;
    bool full;
    const char* fault; // kxra-vdrive fault option
    int points; // cuts spread over the format's commands
};

class FormatSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    std::vector<std::string> args(bool yes = true) const
    {
        std::vector<std::string> a { "--password-stdin" };
        if (yes)
            a.push_back("--yes");
        a.push_back(GetParam().full ? "full-format" : "user-format");
        return a;
    }
    std::string input() const { return GetParam().full ? std::string() : std::string(kInitial) + "\n"; }

    // The commands the drive saw during one kxra run (counted by a fault armed too far off).
    static int countedCommands(
        VirtualBusDrive& drive, const std::vector<std::string>& args, const std::string& in, int* exitCode)
    {
        EXPECT_EQ(drive.vdrive("fault", { "--fail", "100000000" }).exitCode, 0);
        *exitCode = drive.kxra(args, in).exitCode;
        std::ifstream faults(drive.drive() / "faults");
        int count = -1;
        for (std::string line; std::getline(faults, line);)
            if (line.rfind("count=", 0) == 0)
                count = std::stoi(line.substr(6));
        drive.vdrive("fault", { "--clear" });
        return count;
    }
};

TEST_P(FormatSweep, ASecondFormatFinishesWhateverCommandTheFirstWasCutAt)
{
    const SweepCase& c = GetParam();
    VirtualBusDrive drive(c.full ? userModeDrive() : adminDrive());
    ASSERT_EQ(drive.plug().exitCode, 0);
    // Admission and the dialog's start, up to the question answered no, come first.
    int exitCode = 0;
    const int before = countedCommands(drive, args(false), input(), &exitCode);
    ASSERT_EQ(exitCode, 8);
    const int total = countedCommands(drive, args(), input(), &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_GT(total, before);

    for (int point = 0; point < c.points; ++point) {
        const int k = before + 1 + (total - before - 1) * point / std::max(1, c.points - 1);
        SCOPED_TRACE("cut at command " + std::to_string(k) + " of " + std::to_string(total));
        ASSERT_EQ(drive.vdrive("fault", { std::string("--") + c.fault, std::to_string(k) }).exitCode, 0);
        const ProgramResult cut = drive.kxra(args(), input());
        EXPECT_FALSE(cut.timedOut);
        drive.vdrive("fault", { "--clear" });
        drive.plug(); // back after an unplug (a plugged drive stays as it is)

        const ProgramResult second = drive.kxra(args(), input());
        ASSERT_EQ(second.exitCode, 0) << "first: " << cut.exitCode << "\n"
                                      << cut.err << "\nsecond:\n"
                                      << second.err;
        expectFreshUserUnit(drive);
        if (c.full) {
            EXPECT_EQ(pageHex(drive, 1).substr(0, 256), std::string(256, '0'))
                << "no password after a full format";
        } else {
            EXPECT_EQ(pageByte(drive, 3, 1), 0);
            expectOpensWith(drive, kInitial);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KxraFormat, FormatSweep,
    ::testing::Values(SweepCase { "UserUnplug", false, "unplug", 5 },
        SweepCase { "UserFail", false, "fail", 4 }, SweepCase { "UserDrop", false, "drop", 4 },
        SweepCase { "FullUnplug", true, "unplug", 4 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
