// Ending a running antivirus program: a real process named TmSync.exe, found through
// /proc and asked to close, as the monitor and the safe removal do it.

#include "app/host_utilities.h"
#include "platform/fake/fake_window_finder.h"
#include "platform/linux/posix_process_control.h"
#include "platform/system_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace kxra::app {
namespace {

namespace fs = std::filesystem;

// Starts the stand-in and waits until it listens for close requests.
platform::ProcessId startStandIn(
    platform::PosixProcessControl& processes, const fs::path& ready, const std::string& mode)
{
    platform::ProcessStart request;
    request.program = (fs::path(KXRA_BINARY_DIR) / "standin" / "TmSync.exe").string();
    request.arguments = { ready.string(), mode };
    const auto pid = processes.start(request);
    EXPECT_TRUE(pid.has_value());
    for (int i = 0; i < 500 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(ready));
    return pid.value_or(-1);
}

TEST(CloseAntivirusProcess, EndsAProgramThatIgnoresTheFirstCloseRequest)
{
    test::TempDir dir;
    platform::PosixProcessControl processes;
    platform::FakeWindowFinder windows; // no window: the request goes to the process
    platform::SystemClock clock;
    const platform::ProcessId pid = startStandIn(processes, dir / "ready", "1");
    ASSERT_EQ(processes.findByName("TmSync.exe"), pid);

    const auto start = std::chrono::steady_clock::now();
    CloseAntivirus(processes, windows, clock);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(processes.waitForExit(pid, 0));
    EXPECT_FALSE(processes.findByName("TmSync.exe").has_value());
    // One round waited its 5 s for nothing, the second one ended it.
    EXPECT_GE(took, std::chrono::milliseconds(5000));
    EXPECT_LT(took, std::chrono::milliseconds(12000));
}

TEST(CloseAntivirusProcess, GivesUpAfterFiveRoundsOnAProgramThatNeverEnds)
{
    test::TempDir dir;
    platform::PosixProcessControl processes;
    platform::FakeWindowFinder windows;
    platform::SystemClock clock;
    const platform::ProcessId pid = startStandIn(processes, dir / "ready", "never");

    const auto start = std::chrono::steady_clock::now();
    CloseAntivirus(processes, windows, clock);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_GE(took, std::chrono::milliseconds(5 * 5000 + 5 * 100));
    EXPECT_LT(took, std::chrono::milliseconds(35000));
    EXPECT_FALSE(processes.waitForExit(pid, 0)) << "still running: CloseAntivirus gave up";
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(processes.waitForExit(pid, 5000));
}

} // namespace
} // namespace kxra::app
