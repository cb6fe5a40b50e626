#include "ui/win/win_report_list.h"

#include "platform/win/win_text.h"

#include <commctrl.h>

namespace kxra::ui::win {

using platform::win::widen;

void setReportColumns(HWND dialog, int listId, const std::vector<ReportColumn>& columns)
{
    const HWND list = GetDlgItem(dialog, listId);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    int index = 0;
    for (const ReportColumn& column : columns) {
        RECT width { 0, 0, column.widthUnits, 0 };
        MapDialogRect(dialog, &width);
        std::wstring title = widen(column.title);
        LVCOLUMNW entry {};
        entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        entry.cx = width.right;
        entry.pszText = title.data();
        entry.iSubItem = index;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&entry));
        ++index;
    }
}

void clearReportRows(HWND dialog, int listId)
{
    SendDlgItemMessageW(dialog, listId, LVM_DELETEALLITEMS, 0, 0);
}

void appendReportRow(HWND dialog, int listId, const std::vector<std::string>& cells, int number)
{
    const HWND list = GetDlgItem(dialog, listId);
    const int row = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (std::size_t column = 0; column < cells.size(); ++column) {
        std::wstring text = widen(cells[column]);
        LVITEMW item {};
        item.iItem = row;
        item.iSubItem = static_cast<int>(column);
        item.pszText = text.data();
        if (column == 0) {
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.lParam = number;
            if (SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0)
                return;
        } else {
            item.mask = LVIF_TEXT;
            SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
}

int reportRowCount(HWND dialog, int listId)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, listId, LVM_GETITEMCOUNT, 0, 0));
}

ReportSelection reportSelection(HWND dialog, int listId)
{
    ReportSelection selection;
    const HWND list = GetDlgItem(dialog, listId);
    selection.empty = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0;
    const auto row
        = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selection.empty || row < 0)
        return selection;
    LVITEMW item {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) == FALSE)
        selection.itemFailed = true;
    else
        selection.number = static_cast<int>(item.lParam);
    return selection;
}

} // namespace kxra::ui::win
