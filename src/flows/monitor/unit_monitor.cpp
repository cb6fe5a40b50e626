#include "flows/monitor/unit_monitor.h"

#include "app/host_utilities.h"
#include "flows/drive_operation_lock.h"
#include "platform/log.h"

namespace kxra::flows {

UnitMonitor::UnitMonitor(FlowContext& ctx, DriveOps& drive, platform::SessionEvents& events,
    platform::FileAttributes& attributes, AutorunNotice& notice, MonitorTarget target)
    : m_ctx(ctx)
    , m_drive(drive)
    , m_events(events)
    , m_attributes(attributes)
    , m_notice(notice)
    , m_target(std::move(target))
{
}

UnitMonitor::~UnitMonitor()
{
    if (m_started)
        m_events.stop();
}

UnitMonitor::Start UnitMonitor::start(std::vector<std::string>& notes)
{
    auto& state = m_ctx.state;
    state.MonitorMode = true;
    // Another password tool may now start for another drive.
    state.InstanceMutex.reset();
    m_monitorMutex = m_ctx.platform.mutexes.tryCreate("KXRAAES_M2");
    if (!m_monitorMutex)
        return Start::SecondMonitor;
    state.SessionReady = true;

    m_started = true;
    m_events.start([this](platform::EndReason reason) { closeAndEnd(reason); }, notes);

    m_removal = std::make_unique<platform::DeviceRemovalWatch>(
        m_ctx.platform.devices, m_ctx.platform.loop, m_target.unitNode, m_target.usbDevicePath, [this] {
            if (m_finished || !m_ctx.state.SessionReady || !m_ctx.state.MonitorMode)
                return;
            m_finished = true;
            m_autorunTimer.reset();
            // The unit went with the drive; there is nothing left to close.
            m_events.releaseSleepInhibitor();
            ended(0, platform::EndReason::DriveRemoved, CloseReport {});
        });
    if (!m_removal->active())
        notes.push_back("the removal of the drive is not watched");

    runAutorunGuard();
    return Start::Watching;
}

void UnitMonitor::closeAndEnd(platform::EndReason reason)
{
    if (m_finished)
        return;
    // A screen saver also starts on a screen that is only blanked: where the session
    // manager tells the lock state, only a locked session closes the unit.
    if (reason == platform::EndReason::ScreenSaver
        && m_events.sessionLocked() == std::optional<bool>(false)) {
        KXRA_LOG() << "monitor: the screen saver started but the session is not locked; the unit stays open";
        return;
    }
    m_finished = true;
    m_autorunTimer.reset();
    KXRA_LOG() << "monitor: closing the user unit:" << platform::endReasonText(reason);
    const bool sleeping = reason == platform::EndReason::Sleep;
    if (sleeping && !m_ctx.state.UserMountPoint.empty()) {
        // The machine sleeps a few seconds after asking (logind's delay): the data goes
        // out at once, before any wait for another program.
        if (app::FlushVolume(m_ctx.platform.volumes, m_ctx.state.UserMountPoint) != 0)
            KXRA_LOG() << "monitor: the user unit could not be flushed before the sleep";
    }
    // A command another program has in flight ends first; a program that holds the drive
    // longer (one waiting at a prompt) does not keep the unit open past a short wait.
    DriveOperationLock operation(m_ctx.platform);
    auto& clock = m_ctx.platform.clock;
    const std::uint64_t until = clock.nowMs() + kCloseLockWaitMs;
    if (operation.acquire(true, {}, [&clock, until] { return clock.nowMs() < until; })
        != DriveOperationLock::Result::Held)
        KXRA_LOG() << "monitor: another program holds the drive; closing the user unit anyway";
    const CloseReport report = CloseUserArea(
        m_ctx, m_drive, m_target.unitNode, sleeping ? CloseOrder::DataFirst : CloseOrder::AntivirusFirst);
    // Only now may the machine sleep: the unit is closed.
    m_events.releaseSleepInhibitor();
    ended(0, reason, report);
}

void UnitMonitor::ended(int exitCode, platform::EndReason reason, const CloseReport& report)
{
    if (m_onEnded)
        m_onEnded(exitCode, reason, report);
}

void UnitMonitor::runAutorunGuard()
{
    if (m_finished)
        return;
    const std::string& root = m_ctx.state.UserMountPoint;
    if (!root.empty()) {
        const int result = CheckAutorunInf(root, m_notice, m_attributes);
        if (result > 0 && m_onAutorunRemoved)
            m_onAutorunRemoved(result);
    }
    if (!m_finished)
        m_autorunTimer
            = m_ctx.platform.loop.startTimer(kAutorunCheckIntervalMs, [this] { runAutorunGuard(); });
}

} // namespace kxra::flows
