// The desktop program and several kxra typing wrong passwords on one drive at the same
// time: each program counts a failure by reading page 3, adding one and writing it back,
// so the count stays right only when every one of them does that under the drive's
// operation lock. The desktop is driven from outside over the accessibility bus, as a
// person types, while kxra runs keep the drive busy the whole time.

#include "programs/accessible_display.h"
#include "programs/desktop_on_drive.h"
#include "programs/drive_pages.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace kxra::test {
namespace {

constexpr const char* kRight = "Init#2024";
constexpr int kDesktopAttempts = 5;
constexpr int kKxraRunners = 3;
// Runs per runner at most: with the desktop's attempts, fewer than the limit, so the
// drive never locks and the count alone shows whether an attempt was lost.
constexpr int kMaxRunsEach = 12;
constexpr int kFailLimit = 60;

TEST(DesktopParallel, WrongPasswordsFromTheDesktopAndKxraAtOnceAreEachCounted)
{
    PrivateBus bus;
    DesktopOnDrive desktop({ "--initial-password", kRight, "--first-use", "normal", "--user-sectors", "4096",
        "--manage-sectors", "2048", "--fail-limit", std::to_string(kFailLimit) });
    const auto driveEnv = desktop.drive.environment();
    std::string whyNot;
    const auto display = AccessibleDisplay::start(bus, driveEnv.at("XDG_RUNTIME_DIR").value(), whyNot);
    if (!display)
        GTEST_SKIP() << "no X display with an accessibility bus on this machine: " << whyNot;
    ASSERT_TRUE(desktop.start(display->environment())) << "the desktop program did not start";

    // Each desktop attempt: a wrong password typed, OK, the box that tells the count closed.
    std::vector<std::string> steps;
    for (int i = 0; i < kDesktopAttempts; ++i) {
        steps.push_back("Please type Password.|password text#0=Desk#00" + std::to_string(i) + "|OK");
        steps.push_back("Password failure count: |OK");
    }
    std::atomic<bool> desktopDone { false };
    std::vector<std::future<std::vector<int>>> runners;
    for (int r = 0; r < kKxraRunners; ++r) {
        runners.push_back(std::async(std::launch::async, [&desktop, &desktopDone, r] {
            std::vector<int> exits;
            while (!desktopDone.load() && static_cast<int>(exits.size()) < kMaxRunsEach)
                exits.push_back(
                    desktop.drive.kxra({ "--password-stdin", "unlock" }, "Kxra#00" + std::to_string(r) + "\n")
                        .exitCode);
            return exits;
        }));
    }
    const ProgramResult typed = display->press("VADEVODO.exe", steps);
    desktopDone = true;
    int kxraAttempts = 0;
    for (auto& runner : runners) {
        for (const int exitCode : runner.get()) {
            EXPECT_EQ(exitCode, 4) << "a kxra run with a wrong password was not told so";
            ++kxraAttempts;
        }
    }
    ASSERT_EQ(typed.exitCode, 0) << typed.out << typed.err;
    ASSERT_GT(kxraAttempts, 0);

    // No lost update: every wrong attempt, from either program, is in the count.
    const DrivePages pages = readDrivePages(desktop.drive);
    ASSERT_TRUE(pages.valid);
    EXPECT_EQ(pages.failureCount(), kDesktopAttempts + kxraAttempts)
        << kDesktopAttempts << " from the desktop, " << kxraAttempts << " from kxra";

    const ProgramResult opened
        = desktop.drive.kxra({ "--password-stdin", "unlock" }, std::string(kRight) + "\n");
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(readDrivePages(desktop.drive).failureCount(), 0);
    EXPECT_EQ(desktop.drive.kxra({ "lock" }).exitCode, 0);
}

} // namespace
} // namespace kxra::test
