#pragma once

// The password dialog after a successful unlock (BecomeMonitor): the window hidden
// and kept hidden, titled "QVX7-PKDmonitor", the unit watched by a UnitMonitor over
// the platform's session events and file attributes, the Autorun.inf notice as a dialog; the process ends
// with 0 through the UI port when the monitor is done. Also the dialog's Remove safely
// (button 1190) and timer 1030 (closing the file manager's windows of the unit).
//
// Entry point for the password dialog's becomeMonitor seam:
//     auto* monitor = new kxra::ui::DesktopMonitor(context, driveOps, target, model, dialog); // its child
//     monitor->becomeMonitor();   // after OpenUserDrive succeeded

#include "flows/monitor/unit_monitor.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

namespace kxra::transport {
class UsbIdentity;
}

namespace kxra::ui {

inline constexpr const char* kMonitorTitle = "QVX7-PKDmonitor";

class DesktopMonitor : public QObject {
    Q_OBJECT
public:
    DesktopMonitor(flows::FlowContext& ctx, flows::DriveOps& drive, flows::MonitorTarget target,
        std::string modelName, QWidget* dialog);
    ~DesktopMonitor() override;

    // Hides the dialog and starts watching. A second monitor ends the process with 0.
    void becomeMonitor();
    // Button 1190 while this monitor runs: the drive powered off, then the process ends with 0.
    void removeSafely(transport::UsbIdentity& identity);
    // Asks the monitor of another process (the holder of "KXRAAES_M2") to close its unit
    // and end, and waits for it; nothing when no monitor runs.
    static void endOtherMonitor(platform::NamedMutexes& mutexes);
    // Timer 1030: six runs, 500 ms apart, each asking the windows titled with the
    // user unit's mount point (or its folder name) to close.
    void startClosingUserDriveWindows();

    flows::UnitMonitor* monitor() const { return m_monitor.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeWindowsOnce();
    flows::FlowContext& m_ctx;
    flows::DriveOps& m_drive;
    flows::MonitorTarget m_target;
    std::string m_model;
    QPointer<QWidget> m_dialog;
    std::unique_ptr<flows::AutorunNotice> m_notice;
    std::unique_ptr<flows::UnitMonitor> m_monitor;
    QTimer m_windowTimer;
    int m_windowRuns = 0;
    bool m_safeRemovalDone = false;
};

} // namespace kxra::ui
