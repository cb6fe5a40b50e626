#pragma once

// The password dialog (dialog 102): the controls of its template at their places, the
// Starting status, the admission on a worker thread, and the buttons. Every decision
// is a flow of src/flows reached through the UI port; this class only builds widgets,
// sizes the window and starts the flows (on the worker, so the window stays live
// while the drive works).

#include "app/program_state.h"
#include "drive/drive_context.h"
#include "flows/drive_operation_lock.h"
#include "flows/library_drive_ops.h"
#include "flows/password/admission.h"
#include "flows/password/option_panel.h"
#include "flows/password/unlock.h"
#include "flows/password_flow.h"
#include "platform/platform.h"
#include "transport/command_layer.h"
#include "transport/discovery.h"
#include "transport/usb_identity.h"
#include "ui/common/caps_lock_state.h"
#include "ui/common/desktop_stack.h"
#include "ui/common/dialog_units.h"
#include "ui/common/flow_worker.h"
#include "ui/common/qt_ui_port.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace kxra::ui {

// The hand-overs to the dialogs and windows of other parts of the program (tests put
// recorders in their place).
struct PasswordDialogSeams {
    std::function<void()> becomeMonitor; // after the user unit was opened
    std::function<void(bool passwordExpired)> showFirstUseNotice; // before a demanded change
    std::function<void()> runUserFormatDialog;
    std::function<bool()> runPinUnlockDialog; // true when the lock was lifted
    std::function<void()> runAutoLoginSheet;
    std::function<void()> removeSafely;
};

struct PasswordDialogOptions {
    unsigned arrivalTimeoutMs = 30000; // the longest wait for the drive's HID personality
    std::string capsLockLeds = "/sys/class/leds";
    bool capsLockFromX11 = true;
    std::string ownProgram; // the running executable (copied by the AutoRun install)
    std::string packagedResident; // the system package's resident program; empty: not packaged
};

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog works with the program's drive stack and becomes the window of its port.
    explicit PasswordDialog(
        DesktopStack& desktop, PasswordDialogOptions options = {}, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    QtUiPort& port() { return *m_port; }
    flows::PasswordFlow& flow() { return m_flow; }
    PasswordDialogSeams& seams() { return m_seams; }
    const flows::OptionPanel& optionPanel() const { return m_panel; }
    const DialogUnits& units() const { return m_units; }
    QSize fullSize() const { return m_fullSize; }

    // Starts the admission on the worker thread (once).
    void startAdmission();
    // A flow runs on the worker.
    bool busy() const { return m_worker.running(); }
    bool admissionFinished() const { return m_admissionFinished; }
    flows::Layout layout() const { return m_flow.facts.layout; }
    // What the last OK action came to.
    const flows::UnlockResult& lastUnlock() const { return m_lastUnlock; }

    // The Caps Lock indicator in use for the layout on screen (1119 in a change layout, else 1120).
    int capsIndicatorId() const;

signals:
    void admissionDone();
    void flowDone();

public slots:
    void updateCapsIndicator();

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void showStarting();
    void clearEdits();
    void applyEditModes();
    void resizeBy(int dw, int dh);
    // Runs job on the worker, holding the drive's operation lock (waited for with a
    // note in the status line), then (on the GUI thread) after; false when one runs already.
    bool runFlow(std::function<void()> job, std::function<void()> after);
    // For the dialogs opened on the GUI thread: takes the lock without waiting; false
    // (and the person told) while another program works with the drive.
    bool takeDriveLockNow();
    void syncAutoLoginTick();
    void afterAdmission(const flows::AdmissionResult& result);
    void waitForAutoLoginCancel();

    void onOk();
    // Timer 1027: the unlock with the password the start-up AutoLogin placed.
    void onAutoLoginTimer();
    // The OK action; after an automatic unlock that did not open the unit, the unlock
    // layout is shown so that the password can be typed.
    void runUnlock(bool fromAutoLogin);
    void afterUnlock(bool fromAutoLogin);
    // A change cut between page 1 and the area: the previous password is asked for
    // (three tries) and the change finished with it.
    void finishCutChange(int triesLeft, bool fromAutoLogin);
    // Then runs then (on the GUI thread).
    void showUnlockLayoutAfterAutoLogin(std::function<void()> then);
    void onChangeButton();
    void onOption();
    void onAutoRun();
    void onUserFormat();
    void onRemoveSafely();
    void onCancelAutoLogin();

    // The parts of the program's drive stack, by the names the handlers use.
    platform::Platform& m_platform;
    app::ProgramState& m_state;
    PasswordDialogOptions m_options;
    DialogUnits m_units;
    QSize m_fullSize;
    // The controls' own surface: the part of the window a layout shows. It is the whole
    // window except under Wayland, where the window keeps its full size (see resizeBy).
    QWidget* m_page = nullptr;
    QtUiPort* m_port = nullptr;
    drive::DriveContext& m_drive;
    flows::FlowContext& m_context;
    flows::LibraryDriveOps& m_ops;
    flows::PasswordFlow m_flow;
    transport::UsbIdentity& m_identity;
    transport::DriveDiscovery& m_discovery;
    flows::OptionPanel m_panel;
    flows::UnlockResult m_lastUnlock;
    PasswordDialogSeams m_seams;
    CapsLockState m_caps;
    QTimer m_capsTimer;
    QTimer m_autoLoginTimer; // 1027
    flows::DriveOperationLock m_driveLock;
    FlowWorker m_worker;
    std::function<void()> m_after;
    bool m_admissionStarted = false;
    bool m_admissionFinished = false;
};

} // namespace kxra::ui
