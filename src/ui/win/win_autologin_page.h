#pragma once

// What both pages of the AutoLogin sheet share: the sheet they belong to, which runs
// their actions one at a time, and the active page's hand-over to it.

#include "ui/win/win_report_list.h"
#include "ui/win/win_sheet_page.h"

#include <optional>

namespace kxra::ui::win {

class WinAutoLoginSheet;

class WinAutoLoginPage : public WinSheetPage {
public:
    WinAutoLoginPage(WinAutoLoginSheet& sheet, int templateId, std::string title)
        : WinSheetPage(templateId, std::move(title))
        , m_sheet(sheet)
    {
    }

protected:
    // The page became active: it owns the sheet's boxes from now on, then shows itself.
    void onActivate() final;
    virtual void show() = 0;
    bool busy() const final;
    void onWorkerDone() final;
    // The list's selection as Delete takes it; nothing after "Error: GetItem".
    std::optional<ReportSelection> selectionForDelete(int listId);

    WinAutoLoginSheet& m_sheet;
};

} // namespace kxra::ui::win
