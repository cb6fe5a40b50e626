#include "ui_windows/sheet_driver.h"

#include "ui_windows/dialog_driver.h"

#include <commctrl.h>
#include <prsht.h>

#include <string>

namespace kxra::test::win {

namespace {

bool isVisibleDialog(HWND window)
{
    wchar_t name[16] {};
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32770" && IsWindowVisible(window);
}

struct PageSearch {
    int controlId = 0;
    HWND found = nullptr;
};

BOOL CALLBACK visitChild(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<PageSearch*>(context);
    if (isVisibleDialog(window) && GetParent(window) != nullptr
        && GetDlgItem(window, search->controlId) != nullptr) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK visitTopLevel(HWND window, LPARAM context)
{
    if (!isVisibleDialog(window))
        return TRUE;
    EnumChildWindows(window, &visitChild, context);
    return reinterpret_cast<PageSearch*>(context)->found == nullptr;
}

} // namespace

HWND findSheetPage(int controlId)
{
    PageSearch search { controlId };
    EnumWindows(&visitTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForSheetPage(int controlId, DWORD timeoutMs)
{
    HWND found = nullptr;
    waitUntil([&] { return (found = findSheetPage(controlId)) != nullptr; }, timeoutMs);
    return found;
}

void selectSheetPage(HWND sheet, int index)
{
    PostMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int listRowCount(HWND dialog, int listId)
{
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, listId), LVM_GETITEMCOUNT, 0, 0));
}

void selectFirstListRow(HWND dialog, int listId)
{
    SendMessageW(GetDlgItem(dialog, listId), WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(GetDlgItem(dialog, listId), WM_KEYUP, VK_HOME, 0);
}

int selectedListRow(HWND dialog, int listId)
{
    return static_cast<int>(
        SendMessageW(GetDlgItem(dialog, listId), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

} // namespace kxra::test::win
