#pragma once

// The password dialog (dialog 102) as a native dialog of its template: the Starting
// layout, the admission on a worker thread, the layouts' grow and fold amounts, the
// Caps Lock indicator (timer 1028) and the buttons. Every decision is a flow of
// src/flows reached through the UI port; this class only sizes the window, sets the
// edits' masks and limits and starts the flows.

#include "app/program_state.h"
#include "drive/drive_context.h"
#include "flows/drive_operation_lock.h"
#include "flows/drive_stack.h"
#include "flows/password/admission.h"
#include "flows/password/option_panel.h"
#include "flows/password/unlock.h"
#include "flows/password_flow.h"
#include "ui/win/dialog_worker.h"
#include "ui/win/win_ui_port.h"

#include <windows.h>

#include <functional>
#include <string>

namespace kxra::ui::win {

// How the dialog ended.
enum class PasswordDialogEnd {
    Closed, // Cancel, the window closed, or a flow ended the process (see the port)
    Opened, // the user unit is open: the program turns into the monitor
};

struct WinPasswordDialogOptions {
    unsigned arrivalTimeoutMs = 30000; // the longest wait for the drive's HID personality
    std::string ownProgram; // the running executable (copied by the AutoRun install)
};

class WinPasswordDialog {
public:
    WinPasswordDialog(flows::DriveStack& stack, WinUiPort& port, WinPasswordDialogOptions options = {});
    ~WinPasswordDialog();
    WinPasswordDialog(const WinPasswordDialog&) = delete;
    WinPasswordDialog& operator=(const WinPasswordDialog&) = delete;

    // Runs the dialog modally; the admission starts when it is shown.
    PasswordDialogEnd run();

    flows::PasswordFlow& flow() { return m_flow; }

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onInit();
    void onCommand(int id, int notification);
    void showStarting();
    void applyEditModes();
    void resizeBy(int dw, int dh);
    void clearEdits();
    int capsIndicatorId() const;
    void updateCapsIndicator();
    bool runFlow(std::function<void()> job, std::function<void()> after);
    void syncAutoLoginTick();
    void startAdmission();
    void afterAdmission(const flows::AdmissionResult& result);
    void waitForAutoLoginCancel();
    void runUnlock(bool fromAutoLogin);
    void afterUnlock(bool fromAutoLogin);
    void showUnlockLayoutAfterAutoLogin(std::function<void()> then = {});
    void openAutoLoginSheet(bool fromAutoLogin);
    void runAutoLoginSheet();
    void onChangeButton();
    void onOption();
    void onAutoRun();
    void onUserFormat();
    void runUserFormatDialog();
    bool runPinUnlockDialog(); // true when the lock was lifted
    void finishCutChange(int triesLeft, bool fromAutoLogin);
    void onRemoveSafely();
    void close(PasswordDialogEnd end);

    flows::DriveStack& m_stack;
    WinUiPort& m_port;
    app::ProgramState& m_state;
    WinPasswordDialogOptions m_options;
    flows::PasswordFlow m_flow;
    flows::OptionPanel m_panel;
    flows::UnlockResult m_lastUnlock;
    flows::DriveOperationLock m_driveLock;
    DialogWorker m_worker;
    HWND m_window = nullptr;
    int m_fullWidth = 0;
    int m_fullHeight = 0;
    bool m_admissionStarted = false;
    PasswordDialogEnd m_end = PasswordDialogEnd::Closed;
};

} // namespace kxra::ui::win
