#pragma once

// The monitor of an open user unit (the password dialog after the unlock, or
// `kxra unlock --watch`): it holds "KXRAAES_M2", closes the unit and ends when the
// session is locked, left or ended, the machine goes to sleep or the process is asked
// to end, ends when the drive is removed, and runs the Autorun.inf guard on the user
// unit at once and every 30 seconds. Everything happens on Qt's event loop.

#include "flows/autorun/autorun_guard.h"
#include "flows/drive_ops.h"
#include "flows/flow_context.h"
#include "flows/monitor/monitor_close.h"
#include "platform/device_removal_watch.h"
#include "platform/file_attributes.h"
#include "platform/session_events.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace kxra::flows {

inline constexpr int kAutorunCheckIntervalMs = 30000;

struct MonitorTarget {
    std::string unitNode; // the user unit's whole-disk node
    std::string usbDevicePath; // its USB device on the bus ("" when unknown)
};

class UnitMonitor : public QObject {
    Q_OBJECT
public:
    UnitMonitor(FlowContext& ctx, DriveOps& drive, platform::SessionEvents& events,
        platform::FileAttributes& attributes, AutorunNotice& notice, MonitorTarget target,
        QObject* parent = nullptr);
    ~UnitMonitor() override;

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

signals:
    // The monitor is done: the process ends with exitCode. report is meaningful when
    // the unit was closed (every reason except DriveRemoved).
    void ended(int exitCode, kxra::platform::EndReason reason, kxra::flows::CloseReport report);
    // The guard removed an AUTORUN.INF with this many offending lines.
    void autorunRemoved(int offendingLines);

private:
    void runAutorunGuard();
    FlowContext& m_ctx;
    DriveOps& m_drive;
    platform::SessionEvents& m_events;
    platform::FileAttributes& m_attributes;
    AutorunNotice& m_notice;
    MonitorTarget m_target;
    std::unique_ptr<platform::NamedMutexHold> m_monitorMutex;
    std::unique_ptr<platform::DeviceRemovalWatch> m_removal;
    QTimer m_autorunTimer;
    bool m_finished = false;
};

} // namespace kxra::flows
