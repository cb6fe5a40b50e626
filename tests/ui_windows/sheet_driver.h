#pragma once

// Drives a property sheet of another process by ids: finds the page that shows a control,
// changes pages, presses the sheet's own buttons and selects rows of a report list with
// the keys a person would use (no pointers cross the process boundary).

#include <windows.h>

namespace kxra::test::win {

// The visible page (a child dialog of a top-level sheet) that has the control.
HWND findSheetPage(int controlId);
HWND waitForSheetPage(int controlId, DWORD timeoutMs);
// The sheet window of a page.
inline HWND sheetOf(HWND page)
{
    return GetParent(page);
}
// Makes page index the active one.
void selectSheetPage(HWND sheet, int index);

int listRowCount(HWND dialog, int listId);
// The first row selected (Home on the list), as a click would.
void selectFirstListRow(HWND dialog, int listId);
// The selected row, -1 with none.
int selectedListRow(HWND dialog, int listId);

} // namespace kxra::test::win
