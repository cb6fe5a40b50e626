// The monitor's closing path on a virtual drive with an open user unit: the area ends
// closed whatever else failed; the antivirus console is asked to close only when it runs.

#include "drive/area_operations.h"
#include "drive/sdm_private_area.h"
#include "flows/library_drive_ops.h"
#include "flows/monitor/monitor_close.h"
#include "support/recording_ui.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

namespace kxra::flows {
namespace {

struct Case {
    const char* name;
    bool antivirusRunning;
    bool flushFails;
    bool expectFlushed;
    std::uint64_t expectedWaitMs; // on the virtual clock
    CloseOrder order = CloseOrder::AntivirusFirst;
};

// A failure names the case, not the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Case kCases[] = {
    { "Plain", false, false, true, 0 },
    { "FlushFailsUnitStillClosed", false, true, false, 0 },
    { "AntivirusConsoleClosedFirst", true, false, true, 500 },
    // Before sleep: the data is out before the console, which may take long, is asked to end.
    { "SleepFlushesBeforeTheAntivirus", true, false, true, 500, CloseOrder::DataFirst },
};

class MonitorClose : public ::testing::TestWithParam<Case> { };

TEST_P(MonitorClose, ClosesTheUserArea)
{
    const Case& c = GetParam();
    vdrive::CreateOptions options;
    options.initialPassword = "SECRET42";
    options.firstUseChange = false;
    test::VirtualDriveFixture drive(options);
    auto& state = drive.state();
    state.Device = drive.manageUnit();
    state.UserMountPoint = "/media/user/USER_DRV";
    std::array<std::uint8_t, 16> password {};
    std::copy_n("SECRET42", 8, password.begin());
    ASSERT_EQ(drive::SDM_OpenPrivate(drive.context(), state.Device, password), 0);

    auto& services = drive.services();
    bool flushedBeforeTheConsole = false;
    if (c.antivirusRunning) {
        const platform::ProcessId console = services.processes.addRunning("TmSync.exe");
        services.windows.add("Trend Micro USB Security for Biz");
        services.windows.onClose([&services, console, &flushedBeforeTheConsole](const auto&) {
            flushedBeforeTheConsole = !services.volumes.m_flushed.empty();
            services.processes.end(console);
        });
    }
    if (c.flushFails)
        services.volumes.m_unflushable.insert(state.UserMountPoint);
    test::RecordingUi ui;
    FlowContext context { drive.context(), state, ui, drive.platform() };
    LibraryDriveOps ops(drive.context(), services.host);
    const std::uint64_t before = services.clock.nowMs();

    const CloseReport report = CloseUserArea(context, ops, drive.userUnit().path(), c.order);
    EXPECT_EQ(report.flushed, c.expectFlushed);
    EXPECT_TRUE(report.unmounted);
    EXPECT_TRUE(report.closed);
    EXPECT_EQ(services.volumes.m_flushed, std::vector<std::string> { "/media/user/USER_DRV" });
    EXPECT_EQ(services.windows.m_closeRequests.size(), c.antivirusRunning ? 1u : 0u);
    if (c.antivirusRunning) {
        EXPECT_EQ(flushedBeforeTheConsole, c.order == CloseOrder::DataFirst);
    }
    EXPECT_EQ(services.clock.nowMs() - before, c.expectedWaitMs);
    bool open = true;
    std::uint32_t protection = 0;
    ASSERT_EQ(drive::DevGetPrivateState(drive.context(), state.Device, open, protection), 0);
    EXPECT_FALSE(open);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorClose, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::flows
