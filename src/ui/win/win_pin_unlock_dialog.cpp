#include "ui/win/win_pin_unlock_dialog.h"

#include "ui/win/win_resources.h"

namespace kxra::ui::win {

namespace ctl = flows::pin_control;

WinPinUnlockDialog::WinPinUnlockDialog(
    drive::DriveContext& drive, app::ProgramState& state, platform::Platform& platform)
    : m_context { drive, state, m_port, platform }
    , m_flow(m_context)
{
}

int WinPinUnlockDialog::run(HWND owner)
{
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KXRA_IDD_PIN_UNLOCK), owner, &procedure,
        reinterpret_cast<LPARAM>(this));
    m_port.setWindow(nullptr);
    // A window that could not be made ran no flow: nothing was changed on the drive.
    return m_flow.result().value_or(flows::PinUnlockFlow::ResultCancel);
}

INT_PTR CALLBACK WinPinUnlockDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<WinPinUnlockDialog*>(lParam);
        self->m_window = window;
        self->m_port.setWindow(window);
        SendDlgItemMessageW(window, ctl::PinCode, EM_SETLIMITTEXT,
            static_cast<WPARAM>(flows::PinUnlockFlow::kPinMaxLength), 0);
        self->m_flow.start(); // may end the dialog at once (page 3 unreadable)
        self->endIfFinished();
        return FALSE; // the flow gave the Pin-code edit the focus
    }
    auto* self = reinterpret_cast<WinPinUnlockDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->onMessage(message, wParam, lParam) : FALSE;
}

INT_PTR WinPinUnlockDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kRunOnWindowThread:
        WinUiPort::runSent(lParam);
        return TRUE;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        onCommand(ctl::Cancel, BN_CLICKED);
        return TRUE;
    default:
        return FALSE;
    }
}

void WinPinUnlockDialog::onCommand(int id, int notification)
{
    if (id == ctl::PinCode) {
        if (notification == EN_CHANGE)
            m_flow.onPinEdited();
        return;
    }
    if (notification != BN_CLICKED)
        return;
    switch (id) {
    case ctl::Ok:
        // Enter reaches here too: a disabled OK takes no Pin-code.
        if (IsWindowEnabled(GetDlgItem(m_window, ctl::Ok)))
            m_flow.onOk();
        break;
    case ctl::Cancel:
        m_flow.onCancel();
        break;
    case ctl::RecoverPassword:
        if (m_flow.recoveryAllowed())
            m_flow.onRecoverPassword();
        break;
    default:
        return;
    }
    endIfFinished();
}

void WinPinUnlockDialog::endIfFinished()
{
    if (const auto result = m_flow.result())
        EndDialog(m_window, *result);
}

} // namespace kxra::ui::win
