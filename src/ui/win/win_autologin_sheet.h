#pragma once

// The AutoLogin sheet ("AutoLogin Setup") as a native property sheet: the page of the
// PCs registered on the attached drive (dialog 161) and the page of the drives
// registered on this PC (dialog 162), without Apply and Help; OK is hidden and Cancel
// reads "Back". The password dialog opens it after the right password with "AutoLogin
// setup" ticked, holding the drive's operation lock while it is open; the password just
// verified (state.TypedPassword) is what a registration stores. Every action is a call
// of flows::AutoLogin on a worker thread, so the sheet stays live while the drive works;
// its messages come through the sheet's own port, owned by the active page.

#include "flows/autologin/autologin.h"
#include "flows/password_flow.h"
#include "ui/win/dialog_worker.h"
#include "ui/win/win_autologin_drive_page.h"
#include "ui/win/win_autologin_pc_page.h"
#include "ui/win/win_ui_port.h"

#include <windows.h>

#include <functional>

namespace kxra::ui::win {

class WinAutoLoginSheet {
public:
    // context: the password dialog's (its drive, program state, platform); ops: its drive
    // operations; mainPort: the password dialog's port, which a program end goes to.
    WinAutoLoginSheet(flows::FlowContext& context, flows::DriveOps& ops, WinUiPort& mainPort);
    ~WinAutoLoginSheet();
    WinAutoLoginSheet(const WinAutoLoginSheet&) = delete;
    WinAutoLoginSheet& operator=(const WinAutoLoginSheet&) = delete;

    // Runs the sheet modally over owner, on its first page.
    void run(HWND owner);

    // For the pages: the page that became active owns the boxes and gets the worker's notice.
    void pageActivated(HWND page);
    // Runs job on the worker, then after on the window's thread; false while one runs.
    bool runFlow(std::function<void()> job, std::function<void()> after);
    void workerDone() { m_worker.finish(); }
    // An action runs; the page stays and the sheet stays open (unless the program ends).
    bool busy() const { return m_worker.running() && !m_ending; }
    flows::AutoLogin& autoLogin() { return m_autoLogin; }
    WinUiPort& port() { return m_port; }

private:
    WinUiPort m_port;
    WinUiPort& m_mainPort;
    flows::FlowContext m_context;
    flows::PasswordFlow m_flow;
    flows::AutoLoginEntries m_entries;
    flows::AutoLogin m_autoLogin;
    DialogWorker m_worker;
    WinAutoLoginPcPage m_pcPage;
    WinAutoLoginDrivePage m_drivePage;
    HWND m_frame = nullptr;
    bool m_ending = false;
};

} // namespace kxra::ui::win
