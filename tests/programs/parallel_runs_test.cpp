// Several kxra at once on one drive: one operation at a time, no lost failure counts,
// no drive left that no password opens; --no-wait; closing the unit without admission.

#include "programs/drive_lock_hold.h"
#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace kxra::test {
namespace {

constexpr const char* kOld = "Init#2024";

const std::vector<std::string> kNormalDrive = { "--initial-password", kOld, "--first-use", "normal",
    "--user-sectors", "4096", "--manage-sectors", "2048" };

std::vector<std::string> with(std::vector<std::string> extra)
{
    std::vector<std::string> options = kNormalDrive;
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

// Runs every kxra of the list at the same time and returns their results in order.
std::vector<ProgramResult> runTogether(
    VirtualBusDrive& drive, const std::vector<std::pair<std::vector<std::string>, std::string>>& runs)
{
    std::vector<std::future<ProgramResult>> started;
    for (const auto& [args, input] : runs)
        started.push_back(
            std::async(std::launch::async, [&drive, args, input] { return drive.kxra(args, input); }));
    std::vector<ProgramResult> results;
    for (auto& f : started)
        results.push_back(f.get());
    return results;
}

int countExits(const std::vector<ProgramResult>& results, int code)
{
    int n = 0;
    for (const auto& r : results)
        n += r.exitCode == code ? 1 : 0;
    return n;
}

// The user unit's state as the bus entry shows it.
bool unitOpen(VirtualBusDrive& drive)
{
    for (const auto& entry : std::filesystem::directory_iterator(drive.bus())) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line == "volume=open")
                return true;
        }
    }
    return false;
}

TEST(ParallelRuns, WrongPasswordsAtOnceAreEachCountedAndTheLimitHolds)
{
    VirtualBusDrive drive(with({ "--fail-limit", "3" }));
    ASSERT_EQ(drive.plug().exitCode, 0);
    std::vector<std::pair<std::vector<std::string>, std::string>> runs(
        8, { { "--password-stdin", "unlock" }, "Wrong#000\n" });
    const auto results = runTogether(drive, runs);
    // One after another: three counted and told, the fourth locks, the rest are refused.
    EXPECT_EQ(countExits(results, 4), 3);
    EXPECT_EQ(countExits(results, 5), 5);
    const DrivePages pages = readDrivePages(drive);
    ASSERT_TRUE(pages.valid);
    EXPECT_EQ(pages.failureCount(), 4);
}

TEST(ParallelRuns, TwoChangesAtOnceLeaveTheDriveOpeningWithTheOneThatWon)
{
    VirtualBusDrive drive(kNormalDrive);
    ASSERT_EQ(drive.plug().exitCode, 0);
    const auto results = runTogether(drive,
        { { { "--password-stdin", "change-password" }, std::string(kOld) + "\nFirst#111\nFirst#111\n" },
            { { "--password-stdin", "change-password" },
                std::string(kOld) + "\nSecond#222\nSecond#222\n" } });
    ASSERT_EQ(countExits(results, 0), 1) << results[0].err << results[1].err;
    // The second one found the first one's password in place: a wrong current password.
    EXPECT_EQ(countExits(results, 4), 1);
    const std::string winner = results[0].exitCode == 0 ? "First#111" : "Second#222";
    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, winner + "\n");
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
}

TEST(ParallelRuns, UnlockAndLockAtOnceLeaveAConsistentDrive)
{
    VirtualBusDrive drive(kNormalDrive);
    ASSERT_EQ(drive.plug().exitCode, 0);
    for (int round = 0; round < 3; ++round) {
        const auto results = runTogether(
            drive, { { { "--password-stdin", "unlock" }, std::string(kOld) + "\n" }, { { "lock" }, "" } });
        EXPECT_EQ(results[0].exitCode, 0) << results[0].err;
        EXPECT_EQ(results[1].exitCode, 0) << results[1].err;
        const ProgramResult closed = drive.kxra({ "lock" });
        EXPECT_EQ(closed.exitCode, 0) << closed.err;
        EXPECT_FALSE(unitOpen(drive));
    }
    const DrivePages pages = readDrivePages(drive);
    EXPECT_EQ(pages.failureCount(), 0);
}

TEST(ParallelRuns, ASecondProgramWaitsWithAMessageOrFailsAtOnceWithNoWait)
{
    VirtualBusDrive drive(with({ "--serial", "HOLD0001" }));
    ASSERT_EQ(drive.plug().exitCode, 0);
    DriveLockHold hold(drive, "HOLD000100000000");
    ASSERT_TRUE(hold.held());

    const ProgramResult busy = drive.kxra({ "--no-wait", "status" });
    EXPECT_EQ(busy.exitCode, 10) << busy.err;
    EXPECT_NE(busy.err.find("another program is working with the drive"), std::string::npos) << busy.err;

    auto waiting = std::async(std::launch::async, [&drive] { return drive.kxra({ "status" }); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    hold.release();
    const ProgramResult done = waiting.get();
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.err.find("waiting until it is done"), std::string::npos) << done.err;
}

TEST(LockWithoutAdmission, ClosesTheUnitAfterThePermittedFileVanished)
{
    TempDir files;
    const auto permitted = files.path() / "permitted.txt";
    std::ofstream(permitted) << "ok\n";
    VirtualBusDrive drive(with({ "--permitted-file", permitted.string() }));
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, std::string(kOld) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    ASSERT_TRUE(unitOpen(drive));

    std::filesystem::remove(permitted);
    EXPECT_EQ(drive.kxra({ "status" }).exitCode, 3); // admission refuses the drive now
    const ProgramResult locked = drive.kxra({ "lock" });
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_FALSE(unitOpen(drive));
}

TEST(LockWithoutAdmission, ClosesTheUnitAfterTheUsageDateHasPassed)
{
    VirtualBusDrive drive(with({ "--usage-expiry", "2099-12-31" }));
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, std::string(kOld) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    ASSERT_TRUE(unitOpen(drive));

    // Page 3 bytes 110..113: the end of the usage period, now 1 January 2020.
    ASSERT_TRUE(patchDrivePage(drive, 3, 110, "00e10b5e"));
    EXPECT_EQ(drive.kxra({ "status" }).exitCode, 3); // admission refuses the drive now
    const ProgramResult locked = drive.kxra({ "lock" });
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_FALSE(unitOpen(drive));
}

TEST(ChangeForbidden, ChangePasswordIsRefusedAndThePasswordStays)
{
    VirtualBusDrive drive(with({ "--no-password-change" }));
    ASSERT_EQ(drive.plug().exitCode, 0);
    const DrivePages before = readDrivePages(drive);
    const ProgramResult refused = drive.kxra(
        { "--password-stdin", "change-password" }, std::string(kOld) + "\nOther#123\nOther#123\n");
    EXPECT_EQ(refused.exitCode, 7) << refused.err;
    EXPECT_NE(refused.err.find("does not allow changing the password"), std::string::npos) << refused.err;
    EXPECT_EQ(readDrivePages(drive).verifier(), before.verifier());
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, std::string(kOld) + "\n").exitCode, 0);
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
}

} // namespace
} // namespace kxra::test
