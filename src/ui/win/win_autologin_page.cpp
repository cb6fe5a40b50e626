#include "ui/win/win_autologin_page.h"

#include "ui/win/win_autologin_sheet.h"

namespace kxra::ui::win {

void WinAutoLoginPage::onActivate()
{
    m_sheet.pageActivated(window());
    show();
}

bool WinAutoLoginPage::busy() const
{
    return m_sheet.busy();
}

void WinAutoLoginPage::onWorkerDone()
{
    m_sheet.workerDone();
}

std::optional<ReportSelection> WinAutoLoginPage::selectionForDelete(int listId)
{
    ReportSelection selection = reportSelection(window(), listId);
    if (selection.itemFailed) {
        m_sheet.port().showMessage(
            app::UiMessage { 0, {}, "Error: GetItem", "Error", app::MessageIcon::Error });
        return std::nullopt;
    }
    return selection;
}

} // namespace kxra::ui::win
