#pragma once

// The user format / full format window (dialog 106) over the format flow: the flow
// decides the mode, the texts, the question (No first) and the format itself; this
// window only shows, masks the initial password with "*" and follows Caps Lock (timer
// 1044). A completed format ends the program through the password dialog's port.

#include "flows/format/user_format_flow.h"
#include "flows/password_flow.h"
#include "ui/win/win_ui_port.h"

#include <windows.h>

namespace kxra::ui::win {

class WinUserFormatDialog {
public:
    // owner: the password dialog; mainPort: its port, which the program's exit code goes to.
    WinUserFormatDialog(flows::FlowContext& context, flows::DriveOps& ops, flows::FormatServices services,
        WinUiPort& mainPort);
    void run(HWND owner);

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onMessage(UINT message, WPARAM wParam);
    void refreshCapsLock();

    WinUiPort m_port;
    WinUiPort& m_mainPort;
    flows::FlowContext m_context;
    flows::PasswordFlow m_passwordFlow;
    flows::UserFormatFlow m_flow;
    HWND m_window = nullptr;
};

} // namespace kxra::ui::win
