#pragma once

// The monitor of an open user unit (the password dialog after the unlock, or
// `kxra unlock --watch`): it holds "KXRAAES_M2", closes the unit and ends when the
// session is locked, left or ended, the machine goes to sleep or the process is asked
// to end, ends when the drive is removed, and runs the Autorun.inf guard on the user
// unit at once and every 30 seconds. Everything happens on the platform's event loop.

#include "flows/autorun/autorun_guard.h"
#include "flows/drive_ops.h"
#include "flows/flow_context.h"
#include "flows/monitor/monitor_close.h"
#include "platform/device_removal_watch.h"
#include "platform/event_loop.h"
#include "platform/file_attributes.h"
#include "platform/session_events.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxra::flows {

inline constexpr int kAutorunCheckIntervalMs = 30000;

struct MonitorTarget {
    std::string unitNode; // the user unit's whole-disk node
    std::string usbDevicePath; // its USB device on the bus ("" when unknown)
};

class UnitMonitor {
public:
    UnitMonitor(FlowContext& ctx, DriveOps& drive, platform::SessionEvents& events,
        platform::FileAttributes& attributes, AutorunNotice& notice, MonitorTarget target);
    ~UnitMonitor();
    UnitMonitor(const UnitMonitor&) = delete;
    UnitMonitor& operator=(const UnitMonitor&) = delete;

    // The monitor is done: the process ends with exitCode. report is meaningful when
    // the unit was closed (every reason except DriveRemoved).
    using EndedHandler
        = std::function<void(int exitCode, platform::EndReason reason, const CloseReport& report)>;
    void onEnded(EndedHandler handler) { m_onEnded = std::move(handler); }
    // The guard removed an AUTORUN.INF with this many offending lines.
    void onAutorunRemoved(std::function<void(int offendingLines)> handler)
    {
        m_onAutorunRemoved = std::move(handler);
    }

    enum class Start {
        Watching,
        SecondMonitor, // another monitor holds "KXRAAES_M2": end with 0, the unit stays open
    };
    // BecomeMonitor: MonitorMode, "KXRAAES_M" released, "KXRAAES_M2" taken, SessionReady,
    // the event sources started (notes: what could not be watched), the guard run once.
    Start start(std::vector<std::string>& notes);

    // The closing path for the reason given, then ended(0, ...). Safe to call twice.
    // It waits up to kCloseLockWaitMs for the drive's operation lock.
    void closeAndEnd(platform::EndReason reason);
    static constexpr std::uint64_t kCloseLockWaitMs = 3000;

    bool finished() const { return m_finished; }

private:
    void runAutorunGuard();
    void ended(int exitCode, platform::EndReason reason, const CloseReport& report);
    FlowContext& m_ctx;
    DriveOps& m_drive;
    platform::SessionEvents& m_events;
    platform::FileAttributes& m_attributes;
    AutorunNotice& m_notice;
    MonitorTarget m_target;
    std::unique_ptr<platform::NamedMutexHold> m_monitorMutex;
    std::unique_ptr<platform::DeviceRemovalWatch> m_removal;
    std::unique_ptr<platform::EventLoop::Registration> m_autorunTimer;
    EndedHandler m_onEnded;
    std::function<void(int)> m_onAutorunRemoved;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace kxra::flows
