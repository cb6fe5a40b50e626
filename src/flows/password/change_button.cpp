#include "flows/password/change_button.h"

#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/password/policy_text.h"
#include "strings/message_ids.h"

namespace kxra::flows {

namespace {

void showChangeRows(PasswordFlow& flow, bool shown)
{
    auto& ui = flow.ctx.ui;
    const int rows[3][2] = { { control::Row3Label, control::Row3Edit },
        { control::Row4Label, control::Row4Edit }, { control::Row5Label, control::Row5Edit } };
    for (const auto& row : rows) {
        if (!shown)
            ui.setControlText(row[1], "");
        ui.setControlVisible(row[0], shown);
        ui.setControlVisible(row[1], shown);
    }
}

} // namespace

void AfterPinUnlock(PasswordFlow& flow)
{
    auto& ui = flow.ctx.ui;
    ui.setControlText(control::ChangeButton,
        formatText(flow.facts.ChangeMode ? strings::msg::BackCaption : strings::msg::ChangePasswordCaption));
    drive::ConfigPage p3 {};
    const bool forbidden
        = flow.drive.loadPage(3, p3) == 0 && drive::HAP3(p3).passwordChangeForbiddenByte() != 0;
    if (flow.ctx.state.FirstUseState == drive::first_use::MustChange || flow.facts.PasswordExpired
        || forbidden)
        ui.setControlVisible(control::ChangeButton, false);
    ui.setFocus(control::Password);
}

ChangeButtonAction OnChangeButton(PasswordFlow& flow)
{
    auto& ui = flow.ctx.ui;
    if (!flow.ctx.state.SessionReady.load() || flow.drive.checkDriveIdentity(ui, true) != 1)
        return ChangeButtonAction::NotReady;
    drive::ConfigPage p1 {}, p3 {};
    if (flow.drive.loadPage(1, p1) != 0 || flow.drive.loadPage(3, p3) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangeButtonAction::Stopped;
    }
    const drive::HAP3 hap3(p3);
    if (hap3.isLocked() && hap3.pinBase() != 0)
        return ChangeButtonAction::PinUnlock;

    if (flow.facts.ChangeMode) {
        flow.facts.ChangeMode = false;
        flow.facts.Title = flow.facts.SavedTitle;
        ui.setControlText(control::Title, flow.facts.Title);
        ui.setControlEnabled(control::Option, true);
        ui.setControlText(control::ChangeButton, formatText(strings::msg::ChangePasswordCaption));
        if (flow.facts.AntivirusBoxEnabled)
            ui.setControlVisible(control::AntivirusOff, true);
        showChangeRows(flow, false);
        ui.setFocus(control::Password);
        ui.setControlVisible(control::ChangePolicyLabel, false);
        ui.setControlVisible(control::ChangePolicyText, false);
        ui.setControlVisible(control::ChangeCaseText, false);
        return ChangeButtonAction::LeftChange;
    }

    // The button is hidden on such a drive; the rule is checked again here, where a
    // change starts, so no other way in gets round it.
    if (hap3.passwordChangeForbiddenByte() != 0) {
        ui.setControlVisible(control::ChangeButton, false);
        return ChangeButtonAction::Forbidden;
    }
    flow.facts.ChangeMode = true;
    ui.setControlEnabled(control::Option, false);
    drive::ConfigPage p5 {};
    if (flow.drive.loadPage(5, p5) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangeButtonAction::Stopped;
    }
    flow.facts.SavedTitle = flow.facts.Title;
    ui.setControlVisible(control::AntivirusOff, false);
    showChangeRows(flow, true);
    ui.setControlText(control::Row3Label, formatText(strings::msg::NewPasswordLabel));
    ui.setControlText(control::Row4Label, formatText(strings::msg::NewPasswordConfirmLabel));
    ui.setControlText(control::ChangeButton, formatText(strings::msg::BackCaption));
    const bool noHint = drive::HAP5(p5).hintHidden();
    flow.facts.Title = formatText(noHint ? strings::msg::ChangeTitle : strings::msg::ChangeTitleWithHint);
    ui.setControlText(control::Title, flow.facts.Title);
    if (noHint) {
        ui.setControlVisible(control::Row5Label, false);
        ui.setControlVisible(control::Row5Edit, false);
    } else {
        ui.setControlText(control::Row5Label, formatText(strings::msg::NewHintLabel));
    }
    ui.setFocus(control::Password);
    drive::ConfigPage p4 {};
    if (flow.drive.loadPage(4, p4) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangeButtonAction::Stopped;
    }
    const PasswordPolicy policy = PasswordPolicy::fromPage4(p4);
    ui.setControlText(control::ChangeCaseText, caseText(policy));
    ui.setControlText(control::ChangePolicyText, policyText(policy));
    ui.setControlText(control::ChangePolicyLabel, formatText(strings::msg::PolicyLabel));
    ui.setControlVisible(control::ChangeCaseText, true);
    ui.setControlVisible(control::ChangePolicyText, true);
    ui.setControlVisible(control::ChangePolicyLabel, true);
    return ChangeButtonAction::EnteredChange;
}

} // namespace kxra::flows
