// The monitor of an open user unit on a virtual drive, in the virtual time of the fake
// event loop: the Autorun.inf guard at once and every 30 seconds, the session's end
// closing the unit, the drive's removal ending the watch without a close, and a
// second monitor leaving the unit to the first.

#include "drive/area_operations.h"
#include "drive/sdm_private_area.h"
#include "flows/library_drive_ops.h"
#include "flows/monitor/unit_monitor.h"
#include "support/recording_ui.h"
#include "support_drive/virtual_drive_fixture.h"
#include "vdrive/user_volume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::flows {
namespace {

struct RecordingNotice : AutorunNotice {
    void show(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

struct Ended {
    int exitCode = -1;
    platform::EndReason reason {};
    CloseReport report;
};

// A drive with its user unit open and mounted, and a monitor over it.
class OpenUnit {
public:
    OpenUnit()
        : drive(options())
        , context { drive.context(), drive.state(), ui, drive.platform() }
        , ops(drive.context(), drive.services().host)
    {
        auto& state = drive.state();
        state.Device = drive.manageUnit();
        app::setDevPathText(state.UserDevPath, drive.userUnit().path());
        std::array<std::uint8_t, 16> password {};
        std::copy_n("SECRET42", 8, password.begin());
        EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), state.Device, password), 0);
        EXPECT_TRUE(vdrive::userVolumeMounted(drive.paths()));
        state.UserMountPoint = volume().string();
        monitor = std::make_unique<UnitMonitor>(context, ops, drive.services().session,
            drive.services().attributes, notice,
            MonitorTarget { drive.userUnit().path(), "vbus:" + drive.serial() });
        monitor->onEnded([this](int code, platform::EndReason reason, const CloseReport& report) {
            ends.push_back(Ended { code, reason, report });
        });
        monitor->onAutorunRemoved([this](int lines) { removedLines.push_back(lines); });
    }
    static vdrive::CreateOptions options()
    {
        vdrive::CreateOptions o;
        o.initialPassword = "SECRET42";
        o.firstUseChange = false;
        return o;
    }
    std::filesystem::path volume() const { return drive.paths().volume(); }
    void plantAutorun() const { std::ofstream(volume() / "AUTORUN.INF") << "[autorun]\r\nopen=evil.exe\r\n"; }
    bool areaOpen()
    {
        bool open = false;
        std::uint32_t protection = 0;
        EXPECT_EQ(drive::DevGetPrivateState(drive.context(), drive.state().Device, open, protection), 0);
        return open;
    }

    test::VirtualDriveFixture drive;
    test::RecordingUi ui;
    FlowContext context;
    LibraryDriveOps ops;
    RecordingNotice notice;
    std::unique_ptr<UnitMonitor> monitor;
    std::vector<Ended> ends;
    std::vector<int> removedLines;
};

TEST(UnitMonitor, GuardsTheUnitAtOnceAndEveryThirtySeconds)
{
    OpenUnit u;
    u.plantAutorun();
    std::vector<std::string> notes;
    ASSERT_EQ(u.monitor->start(notes), UnitMonitor::Start::Watching);
    EXPECT_EQ(u.removedLines, std::vector<int>({ 1 })) << "the first run comes at once";
    EXPECT_EQ(u.notice.shown.size(), 1u);

    auto& loop = u.drive.services().loop;
    u.plantAutorun();
    loop.advance(kAutorunCheckIntervalMs - 1);
    EXPECT_TRUE(std::filesystem::exists(u.volume() / "AUTORUN.INF"));
    loop.advance(1);
    EXPECT_FALSE(std::filesystem::exists(u.volume() / "AUTORUN.INF"));
    EXPECT_EQ(u.removedLines, std::vector<int>({ 1, 1 }));
    EXPECT_EQ(loop.pendingTimers(), 1u) << "and the next run is due";
    EXPECT_TRUE(u.ends.empty());
}

TEST(UnitMonitor, TheSessionsEndClosesTheUnitOnceAndStopsTheGuard)
{
    OpenUnit u;
    std::vector<std::string> notes;
    ASSERT_EQ(u.monitor->start(notes), UnitMonitor::Start::Watching);
    auto& session = u.drive.services().session;
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.raise(platform::EndReason::SessionLocked));
    ASSERT_EQ(u.ends.size(), 1u);
    EXPECT_EQ(u.ends[0].exitCode, 0);
    EXPECT_EQ(u.ends[0].reason, platform::EndReason::SessionLocked);
    EXPECT_TRUE(u.ends[0].report.closed);
    EXPECT_FALSE(u.areaOpen());
    EXPECT_TRUE(session.released());
    EXPECT_EQ(u.drive.services().loop.pendingTimers(), 0u);

    session.raise(platform::EndReason::Sleep);
    EXPECT_EQ(u.ends.size(), 1u) << "a second request changes nothing";
    u.monitor.reset();
    EXPECT_FALSE(session.started()) << "a monitor that goes stops the session's sources";
}

TEST(UnitMonitor, TheDrivesRemovalEndsTheWatchWithoutClosing)
{
    OpenUnit u;
    std::vector<std::string> notes;
    ASSERT_EQ(u.monitor->start(notes), UnitMonitor::Start::Watching);
    auto& loop = u.drive.services().loop;
    ASSERT_GT(loop.watches(), 0u) << "the virtual bus's folder is watched";
    EXPECT_TRUE(notes.empty());
    loop.signalReady();
    EXPECT_TRUE(u.ends.empty()) << "no event, no end";

    ASSERT_TRUE(u.drive.unplug());
    loop.signalReady();
    ASSERT_EQ(u.ends.size(), 1u);
    EXPECT_EQ(u.ends[0].reason, platform::EndReason::DriveRemoved);
    EXPECT_FALSE(u.ends[0].report.closed);
    EXPECT_TRUE(u.drive.services().session.released());
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(UnitMonitor, ADriveUnpluggedBeforeTheWatchBeganEndsItOnceTheLoopRuns)
{
    // The unplug falls between the unlock and the monitor's start: no event will come.
    OpenUnit u;
    ASSERT_TRUE(u.drive.unplug());
    std::vector<std::string> notes;
    ASSERT_EQ(u.monitor->start(notes), UnitMonitor::Start::Watching);
    EXPECT_TRUE(u.ends.empty()) << "the program installs its end handler after start()";
    u.drive.services().loop.advance(0);
    ASSERT_EQ(u.ends.size(), 1u);
    EXPECT_EQ(u.ends[0].reason, platform::EndReason::DriveRemoved);
    EXPECT_FALSE(u.ends[0].report.closed);
}

TEST(UnitMonitor, ASecondMonitorLeavesTheUnitToTheFirst)
{
    OpenUnit u;
    u.drive.services().mutexes.holdElsewhere("KXRAAES_M2");
    std::vector<std::string> notes;
    EXPECT_EQ(u.monitor->start(notes), UnitMonitor::Start::SecondMonitor);
    EXPECT_FALSE(u.drive.services().session.started());
    EXPECT_TRUE(u.areaOpen());
    EXPECT_TRUE(u.ends.empty());
}

} // namespace
} // namespace kxra::flows
