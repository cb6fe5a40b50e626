#include "ui/win/win_sheet_page.h"

#include "platform/win/win_text.h"
#include "ui/win/dialog_worker.h"
#include "ui/win/win_ui_port.h"

namespace kxra::ui::win {

PROPSHEETPAGEW WinSheetPage::sheetPage()
{
    // Page titles hold at most 32 characters.
    m_wideTitle = platform::win::widen(m_title).substr(0, 32);
    PROPSHEETPAGEW page {};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_USETITLE;
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(m_templateId);
    page.pszTitle = m_wideTitle.c_str();
    page.pfnDlgProc = &procedure;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK WinSheetPage::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<WinSheetPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
        self->onInit();
        return TRUE;
    }
    auto* self = reinterpret_cast<WinSheetPage*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->onMessage(message, wParam, lParam) : FALSE;
}

INT_PTR WinSheetPage::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kRunOnWindowThread:
        WinUiPort::runSent(lParam);
        return TRUE;
    case kWorkerDone:
        onWorkerDone();
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            onCommand(LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
            onActivate();
            SetWindowLongPtrW(m_window, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE:
        case PSN_QUERYCANCEL:
            // An action on the drive runs to its end before the page changes or the sheet closes.
            SetWindowLongPtrW(m_window, DWLP_MSGRESULT, busy() ? TRUE : FALSE);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace kxra::ui::win
