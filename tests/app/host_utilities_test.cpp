#include "app/admin_check.h"
#include "app/host_utilities.h"
#include "app/program_state.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_host_info.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_volume_ops.h"
#include "platform/fake/fake_window_finder.h"

#include <gtest/gtest.h>

using namespace kxra::app;
using namespace kxra::platform;

namespace {

const char* const Console = "Trend Micro USB Security for Biz";

TEST(CloseAntivirus, AsksTheConsoleToCloseAndWaitsForItsProcess)
{
    FakeProcessControl processes;
    FakeWindowFinder windows;
    FakeClock clock;
    kxra::platform::ProcessId sync = processes.addRunning("TmSync.exe");
    windows.add("Trend Micro USB Security for Biz - settings"); // not the exact title
    unsigned long console = windows.add(Console);
    windows.onClose([&](const FakeWindowFinder::Window&) { processes.end(sync); });

    CloseAntivirus(processes, windows, clock);

    EXPECT_EQ(windows.m_closeRequests, (std::vector<unsigned long> { console }));
    EXPECT_EQ(processes.waits(), (std::vector<unsigned> { 5000 }));
    EXPECT_EQ(clock.sleeps(), (std::vector<std::uint64_t>(5, 100)));
}

TEST(CloseAntivirus, GivesUpAfterFiveRoundsWhenTheConsoleStays)
{
    FakeProcessControl processes;
    FakeWindowFinder windows;
    FakeClock clock;
    processes.addRunning("TmSync.exe");
    processes.addRunning("tmsync.exe"); // names compare exactly
    windows.add(Console, /*closesOnRequest=*/false);

    CloseAntivirus(processes, windows, clock);

    EXPECT_EQ(windows.m_closeRequests.size(), 5u);
    EXPECT_EQ(processes.waits(), (std::vector<unsigned>(5, 5000)));
    EXPECT_EQ(clock.sleeps().size(), 5u);
}

TEST(CloseAntivirus, WithoutTheProcessOnlyPauses)
{
    FakeProcessControl processes;
    FakeWindowFinder windows;
    FakeClock clock;
    windows.add(Console);
    CloseAntivirus(processes, windows, clock);
    EXPECT_TRUE(windows.m_closeRequests.empty());
    EXPECT_EQ(clock.nowMs(), 500u);
}

TEST(WaitWithTimer, KeepsWaitingSetWhileTheClockRuns)
{
    ProgramState state;
    FakeClock clock;
    std::vector<bool> seen;
    clock.onSleep([&](std::uint64_t) { seen.push_back(state.Waiting); });
    WaitWithTimer(state, clock, 2000);
    EXPECT_EQ(seen, (std::vector<bool> { true }));
    EXPECT_FALSE(state.Waiting);
    EXPECT_EQ(clock.nowMs(), 2000u);
}

TEST(VolumeHelpers, MapTheVolumeAnswersToTheirResults)
{
    FakeVolumeOps volumes;
    volumes.m_readOnly.insert("/media/ro");
    volumes.m_unflushable.insert("/media/ro");
    EXPECT_EQ(FlushVolume(volumes, "/media/user"), 1);
    EXPECT_EQ(FlushVolume(volumes, "/media/ro"), 0);
    EXPECT_EQ(FlushVolume(volumes, ""), 0); // the unit is not mounted
    EXPECT_EQ(CanWriteDrive(volumes, "/media/user"), 0);
    EXPECT_EQ(CanWriteDrive(volumes, "/media/ro"), -1);
    EXPECT_EQ(CanWriteDrive(volumes, ""), -1);
    EXPECT_EQ(volumes.m_probed, (std::vector<std::string> { "/media/user", "/media/ro" }));
}

TEST(CheckPCIsAdmin, AnswersWithThePrivilegeToSendVendorCommands)
{
    FakeHostInfo host;
    int isAdmin = -1;
    host.m_privileged = true;
    EXPECT_EQ(CheckPCIsAdmin(host, &isAdmin), 0);
    EXPECT_EQ(isAdmin, 1);
    host.m_privileged = false;
    EXPECT_EQ(CheckPCIsAdmin(host, &isAdmin), 0);
    EXPECT_EQ(isAdmin, 0);
    host.m_rawScsiResult = 7;
    EXPECT_EQ(CheckPCIsAdmin(host, &isAdmin), 4);
    EXPECT_EQ(isAdmin, 1); // set before the test, left so when it cannot be made
    EXPECT_EQ(CheckPCIsAdmin(host, nullptr), 1);
}

} // namespace
