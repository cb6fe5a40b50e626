// What the two pages of the AutoLogin sheet read when they become active, and their
// Delete buttons with the list as the person left it.

#include "flows/autologin/autologin.h"
#include "flows/flow_messages.h"
#include "strings/message_ids.h"

namespace kxra::flows {

std::optional<AutoLoginPcPage> AutoLogin::pcPage(bool identityCheck)
{
    auto& ui = m_flow.ctx.ui;
    auto& host = m_flow.ctx.platform.host;
    if (identityCheck && !checkIdentity())
        return std::nullopt;
    AutoLoginPcPage page;
    page.computerName = host.computerName().substr(0, 15);
    if (host.userName().empty()) {
        ui.showMessage(app::UiMessage { 0, {}, "Error: GetUserName", "Error", app::MessageIcon::Error });
        return std::nullopt;
    }
    auto rows = registeredPcs();
    if (!rows)
        return std::nullopt;
    page.rows = std::move(*rows);
    auto chosen = idName();
    if (!chosen)
        return std::nullopt;
    page.idName = std::move(*chosen);
    return page;
}

std::optional<std::vector<AutoLoginDriveRow>> AutoLogin::drivePage()
{
    if (!checkIdentity())
        return std::nullopt;
    return registeredDrives();
}

AutoLoginStatus AutoLogin::deleteSelectedPc(bool listEmpty, std::optional<int> slot, bool* idNameCleared)
{
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    if (listEmpty || !slot) {
        showText(m_flow.ctx.ui, listEmpty ? strings::msg::NothingRegistered : strings::msg::SelectPcName);
        return AutoLoginStatus::Stopped;
    }
    return deletePcChecked(*slot, idNameCleared);
}

AutoLoginStatus AutoLogin::deleteSelectedDrive(bool listEmpty, std::optional<int> entry)
{
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    if (listEmpty || !entry) {
        showText(m_flow.ctx.ui, listEmpty ? strings::msg::NothingRegistered : strings::msg::SelectIdName);
        return AutoLoginStatus::Stopped;
    }
    return deleteDriveChecked(*entry);
}

} // namespace kxra::flows
