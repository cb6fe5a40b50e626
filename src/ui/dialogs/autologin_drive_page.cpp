#include "ui/dialogs/autologin_drive_page.h"

#include "strings/message_ids.h"
#include "ui/common/dialog_controls.h"
#include "ui/common/dialog_font.h"
#include "ui/common/dialog_units.h"
#include "ui/dialogs/autologin_sheet.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace kxra::ui {

namespace ctl = flows::autologin_control;

CPageAutoLogin1::CPageAutoLogin1(CSheetAutoLogin& sheet, flows::AutoLogin& autoLogin)
    : m_sheet(sheet)
    , m_autoLogin(autoLogin)
{
    const DialogUnits du(useDialogFont(this));
    setFixedSize(du.size(396, 222));

    addGroup(this, ctl::DriveGroup, du.rect(7, 4, 382, 212))
        ->setTitle(tableText(strings::msg::RegisteredUsbMemoryListLabel));
    m_list = addReportList(this, ctl::DriveList, du.rect(14, 18, 286, 170),
        { tableText(strings::msg::IdNameLabel), tableText(strings::msg::DateLabel) },
        { du.x(170), du.x(110) });
    addLabel(this, ctl::DeleteDriveHint, du.rect(16, 194, 280, 20))
        ->setText(tableText(strings::msg::SelectIdNameAndDelete));
    auto* remove = addButton(
        this, ctl::DeleteDrive, du.rect(322, 192, 60, 14), tableText(strings::msg::DeleteCaption));
    connect(remove, &QPushButton::clicked, this, &CPageAutoLogin1::onDelete);
}

void CPageAutoLogin1::activate()
{
    auto rows = std::make_shared<std::optional<std::vector<flows::AutoLoginDriveRow>>>();
    m_sheet.runFlow([this, rows] { *rows = m_autoLogin.drivePage(); },
        [this, rows] {
            if (*rows)
                fill(**rows);
        });
}

void CPageAutoLogin1::fill(const std::vector<flows::AutoLoginDriveRow>& rows)
{
    m_list->clear();
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem(m_list,
            { QString::fromStdString(row.idName),
                QString::fromStdString(flows::autoLoginTimeText(row.time)) });
        item->setData(0, Qt::UserRole, row.entry);
    }
}

void CPageAutoLogin1::onDelete()
{
    const bool empty = m_list->topLevelItemCount() == 0;
    std::optional<int> entry;
    if (const auto selected = m_list->selectedItems(); !selected.isEmpty())
        entry = selected.front()->data(0, Qt::UserRole).toInt();
    auto rows = std::make_shared<std::optional<std::vector<flows::AutoLoginDriveRow>>>();
    m_sheet.runFlow(
        [this, empty, entry, rows] {
            if (m_autoLogin.deleteSelectedDrive(empty, entry) == flows::AutoLoginStatus::Done)
                *rows = m_autoLogin.registeredDrives();
        },
        [this, rows] {
            if (*rows)
                fill(**rows);
        });
}

} // namespace kxra::ui
