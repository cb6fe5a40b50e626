#include "ui/win/win_autologin_drive_page.h"

#include "platform/win/win_text.h"
#include "strings/message_ids.h"
#include "strings/string_table.h"
#include "ui/win/win_autologin_sheet.h"
#include "ui/win/win_item_text.h"
#include "ui/win/win_report_list.h"
#include "ui/win/win_resources.h"

#include <memory>
#include <optional>

namespace kxra::ui::win {

namespace ctl = flows::autologin_control;
namespace msg = strings::msg;

WinAutoLoginDrivePage::WinAutoLoginDrivePage(WinAutoLoginSheet& sheet)
    : WinAutoLoginPage(sheet, KXRA_IDD_AUTOLOGIN_DRIVES, tableText(msg::RegisteredUsbMemoryTab))
{
}

void WinAutoLoginDrivePage::onInit()
{
    const HWND page = window();
    for (const auto& [id, text] : { std::pair { ctl::DriveGroup, msg::RegisteredUsbMemoryListLabel },
             { ctl::DeleteDriveHint, msg::SelectIdNameAndDelete }, { ctl::DeleteDrive, msg::DeleteCaption } })
        setItemText(page, id, tableText(text));
    setReportColumns(
        page, ctl::DriveList, { { tableText(msg::IdNameLabel), 170 }, { tableText(msg::DateLabel), 110 } });
}

void WinAutoLoginDrivePage::show()
{
    auto rows = std::make_shared<std::optional<std::vector<flows::AutoLoginDriveRow>>>();
    m_sheet.runFlow([this, rows] { *rows = m_sheet.autoLogin().drivePage(); },
        [this, rows] {
            if (*rows)
                fill(**rows);
        });
}

void WinAutoLoginDrivePage::onCommand(int id)
{
    if (id == ctl::DeleteDrive)
        onDelete();
}

void WinAutoLoginDrivePage::fill(const std::vector<flows::AutoLoginDriveRow>& rows)
{
    clearReportRows(window(), ctl::DriveList);
    for (const auto& row : rows)
        appendReportRow(
            window(), ctl::DriveList, { row.idName, flows::autoLoginTimeText(row.time) }, row.entry);
}

void WinAutoLoginDrivePage::onDelete()
{
    const auto selection = selectionForDelete(ctl::DriveList);
    if (!selection)
        return;
    auto rows = std::make_shared<std::optional<std::vector<flows::AutoLoginDriveRow>>>();
    m_sheet.runFlow(
        [this, empty = selection->empty, entry = selection->number, rows] {
            if (m_sheet.autoLogin().deleteSelectedDrive(empty, entry) == flows::AutoLoginStatus::Done)
                *rows = m_sheet.autoLogin().registeredDrives();
        },
        [this, rows] {
            if (*rows)
                fill(**rows);
        });
}

} // namespace kxra::ui::win
