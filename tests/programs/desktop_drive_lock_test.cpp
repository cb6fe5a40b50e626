// VADEVODO.exe and kxra on one drive: the desktop program takes the same per-drive
// lock as kxra for every drive operation, its admission included, so neither runs
// commands while the other works with the drive.

#include "programs/desktop_on_drive.h"
#include "programs/drive_lock_hold.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kNormalDrive = { "--initial-password", "Init#2024", "--first-use", "normal",
    "--user-sectors", "4096", "--manage-sectors", "2048", "--serial", "DESK0001" };

std::vector<std::string> with(std::vector<std::string> extra)
{
    std::vector<std::string> options = kNormalDrive;
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

TEST(DesktopDriveLock, KxraWaitsWhileTheDesktopAdmissionHoldsTheDrive)
{
    // The permitted file is missing: the desktop's admission stops at its message box,
    // which nobody answers, with the drive still held.
    DesktopOnDrive desktop(with({ "--permitted-file", "/nonexistent/permitted.txt" }));
    const auto pid = desktop.start();
    ASSERT_TRUE(pid);
    bool busy = false;
    for (int i = 0; i < 100 && !busy; ++i) {
        busy = desktop.drive.kxra({ "--no-wait", "status" }).exitCode == 10;
        if (!busy)
            std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(busy) << "kxra never found the drive held by the desktop";

    auto waiting = std::async(std::launch::async, [&desktop] { return desktop.drive.kxra({ "status" }); });
    EXPECT_EQ(waiting.wait_for(1500ms), std::future_status::timeout);
    ::kill(*pid, SIGKILL); // the system drops the holder's lock
    const ProgramResult done = waiting.get();
    EXPECT_EQ(done.exitCode, 3) << done.err; // refused by its own admission, after the wait
    EXPECT_NE(done.err.find("waiting until it is done"), std::string::npos) << done.err;
}

TEST(DesktopDriveLock, TheDesktopSendsNoCommandWhileAnotherProgramHoldsTheDrive)
{
    DesktopOnDrive desktop(kNormalDrive);
    DriveLockHold hold(desktop.drive, "DESK000100000000");
    ASSERT_TRUE(hold.held());
    ASSERT_TRUE(desktop.start());
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(desktop.tracedCommands(), 0U);

    hold.release();
    bool admitted = false;
    for (int i = 0; i < 150 && !admitted; ++i) {
        admitted = desktop.tracedCommands() > 0;
        if (!admitted)
            std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(admitted) << "the desktop never started its admission";
}

} // namespace
} // namespace kxra::test
