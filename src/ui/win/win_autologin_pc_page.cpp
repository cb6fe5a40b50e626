#include "ui/win/win_autologin_pc_page.h"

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

WinAutoLoginPcPage::WinAutoLoginPcPage(WinAutoLoginSheet& sheet)
    : WinAutoLoginPage(sheet, KXRA_IDD_AUTOLOGIN_PC, tableText(msg::RegisteredPcTab))
{
}

void WinAutoLoginPcPage::onInit()
{
    const HWND page = window();
    // No Apply and no OK on this sheet; Cancel goes back to the password dialog.
    const HWND frame = GetParent(page);
    ShowWindow(GetDlgItem(frame, IDOK), SW_HIDE);
    EnableWindow(GetDlgItem(frame, IDOK), FALSE);
    setItemText(frame, IDCANCEL, tableText(msg::BackCaption));

    for (const auto& [id, text] : { std::pair { ctl::FeatureGroup, msg::AutoLoginFeatureLabel },
             { ctl::PcNameLabel, msg::PcNameLabel }, { ctl::IdNameLabel, msg::IdNameLabel },
             { ctl::Regist, msg::RegistCaption }, { ctl::PcGroup, msg::RegisteredPcListLabel },
             { ctl::DeletePcHint, msg::SelectPcNameAndDelete }, { ctl::DeletePc, msg::DeleteCaption } })
        setItemText(page, id, tableText(text));
    SendDlgItemMessageW(page, ctl::IdName, EM_SETLIMITTEXT, flows::kAutoLoginIdNameMax, 0);
    setReportColumns(page, ctl::PcList,
        { { tableText(msg::PcNameLabel), 120 }, { tableText(msg::UserNameLabel), 120 },
            { tableText(msg::DateLabel), 120 } });
}

void WinAutoLoginPcPage::show()
{
    refresh(true);
}

void WinAutoLoginPcPage::onCommand(int id)
{
    if (id == ctl::Regist)
        onRegist();
    else if (id == ctl::DeletePc)
        onDelete();
}

void WinAutoLoginPcPage::refresh(bool identityCheck)
{
    auto page = std::make_shared<std::optional<flows::AutoLoginPcPage>>();
    m_sheet.runFlow([this, page, identityCheck] { *page = m_sheet.autoLogin().pcPage(identityCheck); },
        [this, page] {
            if (*page)
                fill(**page);
        });
}

void WinAutoLoginPcPage::fill(const flows::AutoLoginPcPage& shown)
{
    const HWND page = window();
    setItemText(page, ctl::ComputerName, shown.computerName);
    clearReportRows(page, ctl::PcList);
    for (const auto& row : shown.rows)
        appendReportRow(
            page, ctl::PcList, { row.pcName, row.userName, flows::autoLoginTimeText(row.time) }, row.slot);
    // Until the drive has an ID name it is typed here; afterwards it is fixed until every
    // PC is deleted.
    const bool chosen = !shown.idName.empty();
    setItemText(page, ctl::IdName, shown.idName);
    SendDlgItemMessageW(page, ctl::IdName, EM_SETREADONLY, chosen ? TRUE : FALSE, 0);
    setItemText(page, ctl::RegistHint, tableText(chosen ? msg::PressRegist : msg::TypeIdNameAndRegist));
    m_sheet.port().setFocus(chosen ? ctl::Regist : ctl::IdName);
}

void WinAutoLoginPcPage::onRegist()
{
    const std::string idName = m_sheet.port().controlText(ctl::IdName);
    auto status = std::make_shared<flows::AutoLoginStatus>(flows::AutoLoginStatus::Stopped);
    m_sheet.runFlow([this, idName, status] { *status = m_sheet.autoLogin().registerThisPc(idName); },
        [this, status] {
            if (*status == flows::AutoLoginStatus::Done)
                refresh(false);
        });
}

void WinAutoLoginPcPage::onDelete()
{
    const auto selection = selectionForDelete(ctl::PcList);
    if (!selection)
        return;
    auto status = std::make_shared<flows::AutoLoginStatus>(flows::AutoLoginStatus::Stopped);
    m_sheet.runFlow([this, empty = selection->empty, slot = selection->number,
                        status] { *status = m_sheet.autoLogin().deleteSelectedPc(empty, slot); },
        [this, status] {
            if (*status == flows::AutoLoginStatus::Done)
                refresh(false);
        });
}

} // namespace kxra::ui::win
