#pragma once

// A report-style list view of a dialog (SysListView32 with LVS_REPORT): columns sized in
// dialog units, rows that remember a number (a slot, an entry), and the selected row's
// number.

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kxra::ui::win {

struct ReportColumn {
    std::string title;
    int widthUnits = 0; // dialog units of the list's dialog
};

// Sets the list's columns (the dialog's font decides the pixels) and selects whole rows.
void setReportColumns(HWND dialog, int listId, const std::vector<ReportColumn>& columns);
void clearReportRows(HWND dialog, int listId);
// Appends a row; number is what reportSelection gives back for it.
void appendReportRow(HWND dialog, int listId, const std::vector<std::string>& cells, int number);
int reportRowCount(HWND dialog, int listId);

// What the list says about its selection.
struct ReportSelection {
    bool empty = true; // no rows at all
    std::optional<int> number; // the selected row's number; nothing with no row selected
    bool itemFailed = false; // the selected row could not be read
};
ReportSelection reportSelection(HWND dialog, int listId);

} // namespace kxra::ui::win
