// The desktop program and several kxra typing wrong passwords on one drive at the same
// time: each program counts a failure by reading page 3, adding one and writing it back,
// so the count stays right only when every one of them does that under the drive's
// operation lock. The desktop is driven from outside over the accessibility bus, as a
// person types, while kxra runs keep the drive busy the whole time. Lost updates need an
// unlucky moment; the desktop's waiting for a held drive and its holding the drive for
// the whole attempt are checked outright.

#include "programs/accessible_display.h"
#include "programs/desktop_on_drive.h"
#include "programs/drive_lock_hold.h"
#include "programs/drive_pages.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

namespace kxra::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRight = "Init#2024";
constexpr const char* kSerial = "MIXD0001";
constexpr int kDesktopAttempts = 6;
constexpr int kKxraRunners = 3;
// Runs per runner at most (a bound, not a goal): with the desktop's attempts fewer than
// the limit, so the drive never locks and the count alone shows whether one was lost.
constexpr int kMaxRunsEach = 70;
constexpr int kFailLimit = 250;

TEST(DesktopParallel, WrongPasswordsFromTheDesktopAndKxraAtOnceAreEachCounted)
{
    PrivateBus bus;
    DesktopOnDrive desktop({ "--initial-password", kRight, "--first-use", "normal", "--user-sectors", "4096",
        "--manage-sectors", "2048", "--serial", kSerial, "--fail-limit", std::to_string(kFailLimit) });
    const auto driveEnv = desktop.drive.environment();
    std::string whyNot;
    const auto display = AccessibleDisplay::start(bus, driveEnv.at("XDG_RUNTIME_DIR").value(), whyNot);
    KXRA_REQUIRE_DISPLAY(display, whyNot);
    ASSERT_TRUE(desktop.start(display->environment())) << "the desktop program did not start";

    // Each desktop attempt: a wrong password typed, OK, the box that tells the count closed.
    const auto typeWrong
        = [](int i) { return "Please type Password.|password text#0=Desk#00" + std::to_string(i) + "|OK"; };
    const std::string answerBox = "Password failure count: |OK";
    auto attempts = [&](int from, int to) {
        std::vector<std::string> steps;
        for (int i = from; i < to; ++i) {
            steps.push_back(typeWrong(i));
            steps.push_back(answerBox);
        }
        return steps;
    };
    // The first one alone (afterwards the desktop has surely finished its start). The
    // desktop holds the drive for the whole attempt: while its answer is shown, kxra
    // finds the drive busy.
    const ProgramResult first = display->press("VADEVODO.exe", { typeWrong(0) });
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const ProgramResult busy
        = desktop.drive.kxra({ "--no-wait", "--password-stdin", "unlock" }, "Kxra#999\n");
    EXPECT_EQ(busy.exitCode, 10) << busy.err;
    const ProgramResult answered = display->press("VADEVODO.exe", { answerBox });
    ASSERT_EQ(answered.exitCode, 0) << answered.out << answered.err;

    // Everyone starts while another program holds the drive: the desktop's next attempt
    // and the kxra runs all wait for it, then run at once. kxra keeps the drive busy
    // until the desktop's last attempt was answered.
    const int countBeforeHold = readDrivePages(desktop.drive).failureCount();
    std::optional<DriveLockHold> hold;
    hold.emplace(desktop.drive, std::string(kSerial) + "00000000");
    ASSERT_TRUE(hold->held());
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
    auto typing = std::async(std::launch::async,
        [&display, &attempts] { return display->press("VADEVODO.exe", attempts(1, kDesktopAttempts)); });
    const std::size_t commandsBefore = desktop.tracedCommands();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(desktop.tracedCommands(), commandsBefore)
        << "the desktop worked with a drive another program held";
    EXPECT_EQ(readDrivePages(desktop.drive).failureCount(), countBeforeHold);
    hold.reset();
    const ProgramResult typed = typing.get();
    desktopDone = true;
    int kxraAttempts = busy.exitCode == 4 ? 1 : 0; // counted when it was let in after all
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
