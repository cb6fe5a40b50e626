#include "ui/win/win_autologin_sheet.h"

#include "platform/win/win_text.h"
#include "strings/message_ids.h"
#include "strings/string_table.h"

#include <commctrl.h>
#include <prsht.h>

namespace kxra::ui::win {

WinAutoLoginSheet::WinAutoLoginSheet(flows::FlowContext& context, flows::DriveOps& ops, WinUiPort& mainPort)
    : m_mainPort(mainPort)
    , m_context { context.drive, context.state, m_port, context.platform }
    , m_flow { m_context, ops }
    , m_entries(context.platform.settings)
    , m_autoLogin(m_flow, m_entries)
    , m_pcPage(*this)
    , m_drivePage(*this)
{
    // A flow that ends the program (the drive is not the one admitted) closes the sheet
    // first; the password dialog then ends with the code.
    m_port.setEndHandler([this](int) {
        m_ending = true;
        if (m_frame != nullptr)
            PostMessageW(m_frame, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
}

WinAutoLoginSheet::~WinAutoLoginSheet()
{
    m_port.beginShutdown();
    m_worker.waitWhileDispatching();
}

void WinAutoLoginSheet::run(HWND owner)
{
    INITCOMMONCONTROLSEX controls { sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES };
    InitCommonControlsEx(&controls);
    PROPSHEETPAGEW pages[] = { m_pcPage.sheetPage(), m_drivePage.sheetPage() };
    const std::wstring caption = platform::win::widen(strings::text(strings::msg::AutoLoginSheetTitle));
    PROPSHEETHEADERW header {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.hInstance = GetModuleHandleW(nullptr);
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(std::size(pages));
    header.nStartPage = 0;
    header.ppsp = pages;
    PropertySheetW(&header);
    // A job that still runs finishes on its own (a drive command is never cut off) and
    // shows nothing more.
    m_port.beginShutdown();
    m_worker.waitWhileDispatching();
    m_port.setWindow(nullptr);
    m_worker.setWindow(nullptr);
    m_frame = nullptr;
    if (const auto code = m_port.endedWith())
        m_mainPort.endProcess(*code);
}

void WinAutoLoginSheet::pageActivated(HWND page)
{
    m_frame = GetParent(page);
    m_port.setWindow(page);
    m_worker.setWindow(page);
}

bool WinAutoLoginSheet::runFlow(std::function<void()> job, std::function<void()> after)
{
    return m_worker.start(std::move(job), std::move(after));
}

} // namespace kxra::ui::win
