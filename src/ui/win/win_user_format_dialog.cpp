#include "ui/win/win_user_format_dialog.h"

#include "ui/win/dialog_template.h"
#include "ui/win/win_resources.h"

namespace kxra::ui::win {

namespace ctl = flows::format_control;

namespace {
constexpr UINT_PTR CapsTimer = 1044;
}

WinUserFormatDialog::WinUserFormatDialog(
    flows::FlowContext& context, flows::DriveOps& ops, flows::FormatServices services, WinUiPort& mainPort)
    : m_mainPort(mainPort)
    , m_context { context.drive, context.state, m_port, context.platform }
    , m_passwordFlow { m_context, ops }
    , m_flow(m_passwordFlow, std::move(services))
{
    // A format that ended the program ends it for the password dialog too.
    m_port.setEndHandler([this](int code) {
        if (m_window != nullptr)
            EndDialog(m_window, 0);
        m_mainPort.endProcess(code);
    });
}

void WinUserFormatDialog::run(HWND owner)
{
    runDialogInLanguage(KXRA_IDD_USER_FORMAT, owner, &procedure, reinterpret_cast<LPARAM>(this));
    m_port.setWindow(nullptr);
}

INT_PTR CALLBACK WinUserFormatDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<WinUserFormatDialog*>(lParam);
        self->m_window = window;
        self->m_port.setWindow(window);
        SendDlgItemMessageW(window, ctl::InitialPassword, EM_SETPASSWORDCHAR, L'*', 0);
        SendDlgItemMessageW(
            window, ctl::InitialPassword, EM_SETLIMITTEXT, flows::UserFormatFlow::kInitialPasswordChars, 0);
        self->m_flow.start();
        if (self->m_flow.outcome() != flows::FormatOutcome::Open) {
            EndDialog(window, 0);
            return TRUE;
        }
        self->refreshCapsLock();
        SetTimer(window, CapsTimer, 500, nullptr);
        return TRUE;
    }
    auto* self = reinterpret_cast<WinUserFormatDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->onMessage(message, wParam) : FALSE;
}

INT_PTR WinUserFormatDialog::onMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == CapsTimer)
            refreshCapsLock();
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        if (LOWORD(wParam) == ctl::Ok) {
            m_flow.onOk();
            if (m_flow.outcome() == flows::FormatOutcome::Closed && IsWindow(m_window)) {
                KillTimer(m_window, CapsTimer);
                EndDialog(m_window, 0);
            }
        } else if (LOWORD(wParam) == ctl::Cancel && !m_flow.formatting()) {
            // Once the format has begun it runs to its end.
            m_flow.onCancel();
            KillTimer(m_window, CapsTimer);
            EndDialog(m_window, 0);
        }
        return TRUE;
    case WM_CLOSE:
        if (!m_flow.formatting()) {
            m_flow.onCancel();
            EndDialog(m_window, 0);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void WinUserFormatDialog::refreshCapsLock()
{
    const bool on = (GetKeyState(VK_CAPITAL) & 1) != 0;
    ShowWindow(GetDlgItem(m_window, ctl::CapsLock), m_flow.asksPassword() && on ? SW_SHOWNA : SW_HIDE);
}

} // namespace kxra::ui::win
