#include "ui/dialogs/autologin_pc_page.h"

#include "strings/message_ids.h"
#include "ui/common/dialog_controls.h"
#include "ui/common/dialog_font.h"
#include "ui/common/dialog_units.h"
#include "ui/dialogs/autologin_sheet.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace kxra::ui {

namespace ctl = flows::autologin_control;

CPageAutoLogin0::CPageAutoLogin0(CSheetAutoLogin& sheet, flows::AutoLogin& autoLogin)
    : m_sheet(sheet)
    , m_autoLogin(autoLogin)
{
    const DialogUnits du(useDialogFont(this));
    setFixedSize(du.size(396, 222));

    addGroup(this, ctl::FeatureGroup, du.rect(7, 4, 382, 82))
        ->setTitle(tableText(strings::msg::AutoLoginFeatureLabel));
    addLabel(this, ctl::PcNameLabel, du.rect(16, 20, 56, 10))->setText(tableText(strings::msg::PcNameLabel));
    m_computerName = addLineEdit(this, ctl::ComputerName, du.rect(76, 18, 120, 12));
    m_computerName->setReadOnly(true);
    addLabel(this, ctl::IdNameLabel, du.rect(16, 38, 56, 10))->setText(tableText(strings::msg::IdNameLabel));
    m_idName = addLineEdit(this, ctl::IdName, du.rect(76, 36, 120, 12));
    m_idName->setMaxLength(static_cast<int>(flows::kAutoLoginIdNameMax));
    m_regist = addButton(this, ctl::Regist, du.rect(206, 35, 60, 14), tableText(strings::msg::RegistCaption));
    addLabel(this, ctl::RegistHint, du.rect(16, 58, 366, 22));

    addGroup(this, ctl::PcGroup, du.rect(7, 92, 382, 124))
        ->setTitle(tableText(strings::msg::RegisteredPcListLabel));
    const int column = du.x(120);
    m_list = addReportList(this, ctl::PcList, du.rect(14, 106, 368, 78),
        { tableText(strings::msg::PcNameLabel), tableText(strings::msg::UserNameLabel),
            tableText(strings::msg::DateLabel) },
        { column, column, column });
    addLabel(this, ctl::DeletePcHint, du.rect(16, 192, 280, 20))
        ->setText(tableText(strings::msg::SelectPcNameAndDelete));
    auto* remove
        = addButton(this, ctl::DeletePc, du.rect(322, 192, 60, 14), tableText(strings::msg::DeleteCaption));

    connect(m_regist, &QPushButton::clicked, this, &CPageAutoLogin0::onRegist);
    connect(remove, &QPushButton::clicked, this, &CPageAutoLogin0::onDelete);
}

void CPageAutoLogin0::activate()
{
    refresh(true);
}

void CPageAutoLogin0::refresh(bool identityCheck)
{
    auto page = std::make_shared<std::optional<flows::AutoLoginPcPage>>();
    m_sheet.runFlow([this, page, identityCheck] { *page = m_autoLogin.pcPage(identityCheck); },
        [this, page] {
            if (*page)
                fill(**page);
        });
}

void CPageAutoLogin0::fill(const flows::AutoLoginPcPage& page)
{
    m_computerName->setText(QString::fromStdString(page.computerName));
    m_list->clear();
    for (const auto& row : page.rows) {
        auto* item = new QTreeWidgetItem(m_list,
            { QString::fromStdString(row.pcName), QString::fromStdString(row.userName),
                QString::fromStdString(flows::autoLoginTimeText(row.time)) });
        item->setData(0, Qt::UserRole, row.slot);
    }
    auto* hint = findChild<QLabel*>(QString::number(ctl::RegistHint));
    // Until the drive has an ID name it is typed here; afterwards it is fixed until
    // every PC is deleted.
    const bool chosen = !page.idName.empty();
    m_idName->setText(QString::fromStdString(page.idName));
    m_idName->setReadOnly(chosen);
    hint->setText(tableText(chosen ? strings::msg::PressRegist : strings::msg::TypeIdNameAndRegist));
    if (chosen)
        m_regist->setFocus();
    else
        m_idName->setFocus();
}

void CPageAutoLogin0::onRegist()
{
    const std::string idName = m_idName->text().toStdString();
    auto status = std::make_shared<flows::AutoLoginStatus>(flows::AutoLoginStatus::Stopped);
    m_sheet.runFlow([this, idName, status] { *status = m_autoLogin.registerThisPc(idName); },
        [this, status] {
            if (*status == flows::AutoLoginStatus::Done)
                refresh(false);
        });
}

void CPageAutoLogin0::onDelete()
{
    const bool empty = m_list->topLevelItemCount() == 0;
    std::optional<int> slot;
    if (const auto selected = m_list->selectedItems(); !selected.isEmpty())
        slot = selected.front()->data(0, Qt::UserRole).toInt();
    auto status = std::make_shared<flows::AutoLoginStatus>(flows::AutoLoginStatus::Stopped);
    m_sheet.runFlow([this, empty, slot, status] { *status = m_autoLogin.deleteSelectedPc(empty, slot); },
        [this, status] {
            if (*status == flows::AutoLoginStatus::Done)
                refresh(false);
        });
}

} // namespace kxra::ui
