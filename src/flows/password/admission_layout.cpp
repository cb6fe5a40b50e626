#include "flows/password/admission.h"

#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "strings/message_ids.h"

namespace kxra::flows {

namespace {

struct Row {
    int label;
    int edit;
};
constexpr Row kRows[5] = { { control::Row1Label, control::Password },
    { control::Row2Label, control::Row2Edit }, { control::Row3Label, control::Row3Edit },
    { control::Row4Label, control::Row4Edit }, { control::Row5Label, control::Row5Edit } };

void showRow(app::UiPort& ui, int row, int labelText)
{
    ui.setControlText(kRows[row].label, formatText(labelText));
    ui.setControlVisible(kRows[row].label, true);
    ui.setControlVisible(kRows[row].edit, true);
}

void hideRow(app::UiPort& ui, int row)
{
    ui.setControlVisible(kRows[row].label, false);
    ui.setControlVisible(kRows[row].edit, false);
}

void setTitle(PasswordFlow& flow, std::string title)
{
    flow.facts.Title = std::move(title);
    flow.ctx.ui.setControlText(control::Title, flow.facts.Title);
}

void showRegister(PasswordFlow& flow, bool withHint, bool autoLoginKept)
{
    auto& ui = flow.ctx.ui;
    ui.setControlVisible(control::Ok, true);
    ui.setControlVisible(control::Cancel, true);
    setTitle(flow,
        formatText(withHint ? strings::msg::RegisterTitleWithHint : strings::msg::RegisterTitle,
            { kToolVersionText }));
    showRow(ui, 0, strings::msg::PasswordLabel);
    showRow(ui, 1, strings::msg::PasswordConfirmLabel); // the confirmation, masked
    if (withHint)
        showRow(ui, 2, strings::msg::HintLabel);
    else
        hideRow(ui, 2);
    ui.setControlText(control::Row4Label, formatText(strings::msg::PolicyLabel));
    ui.setControlVisible(control::Row4Label, true);
    ui.setControlVisible(control::Row4Edit, false);
    hideRow(ui, 4);
    ui.setControlVisible(control::ChangeButton, false);
    ui.setControlVisible(control::Option, true);
    if (autoLoginKept) {
        ui.setControlVisible(control::AutoLoginSetup, true);
        ui.setControlEnabled(control::AutoLoginSetup, false);
    }
    ui.setControlText(control::RegisterPolicyText, flow.facts.PolicyText);
    ui.setControlVisible(control::RegisterPolicyText, true);
    ui.setControlText(control::RegisterCaseText, flow.facts.CaseText);
    ui.setControlVisible(control::RegisterCaseText, true);
    ui.setFocus(control::Password);
}

void showChange(PasswordFlow& flow, bool pinUnlockOffered)
{
    auto& ui = flow.ctx.ui;
    ui.setControlVisible(control::Ok, true);
    ui.setControlVisible(control::Cancel, true);
    showRow(ui, 0, strings::msg::PasswordLabel);
    showRow(ui, 2, strings::msg::NewPasswordLabel);
    showRow(ui, 3, strings::msg::NewPasswordConfirmLabel);
    if (flow.facts.HintDisabled) {
        setTitle(flow, formatText(strings::msg::ChangeTitle));
        hideRow(ui, 1);
        hideRow(ui, 4);
    } else {
        setTitle(flow, formatText(strings::msg::ChangeTitleWithHint));
        showRow(ui, 1, strings::msg::HintLabel);
        ui.setControlText(control::Row2Edit, flow.facts.StoredHint);
        ui.setControlEnabled(control::Row2Edit, false); // read-only
        showRow(ui, 4, strings::msg::NewHintLabel);
    }
    if (pinUnlockOffered)
        ui.setControlText(control::ChangeButton, formatText(strings::msg::PinUnlockCaption));
    ui.setControlVisible(control::ChangeButton, pinUnlockOffered);
    ui.setControlVisible(control::Option, true);
    ui.setControlText(control::ChangePolicyText, flow.facts.PolicyText);
    ui.setControlText(control::ChangeCaseText, flow.facts.CaseText);
    ui.setControlText(control::ChangePolicyLabel, formatText(strings::msg::PolicyLabel));
    ui.setControlVisible(control::ChangePolicyText, true);
    ui.setControlVisible(control::ChangeCaseText, true);
    ui.setControlVisible(control::ChangePolicyLabel, true);
    ui.setFocus(control::Password);
}

void showUnlock(PasswordFlow& flow, bool changeForbidden, bool pinUnlockOffered, bool autoLoginKept)
{
    auto& ui = flow.ctx.ui;
    if (autoLoginKept) {
        ui.setControlVisible(control::AutoLoginSetup, true);
        ui.setControlEnabled(control::AutoLoginSetup, true);
    }
    setTitle(flow, formatText(strings::msg::UnlockTitle, { kToolVersionText }));
    ui.setControlVisible(control::Ok, true);
    ui.setControlVisible(control::Cancel, true);
    showRow(ui, 0, strings::msg::PasswordLabel);
    if (flow.facts.HintDisabled) {
        hideRow(ui, 1);
    } else {
        showRow(ui, 1, strings::msg::HintLabel);
        ui.setControlText(control::Row2Edit, flow.facts.StoredHint);
        ui.setControlEnabled(control::Row2Edit, false);
    }
    if (pinUnlockOffered) {
        ui.setControlText(control::ChangeButton, formatText(strings::msg::PinUnlockCaption));
        ui.setControlVisible(control::ChangeButton, true);
    } else {
        ui.setControlVisible(control::ChangeButton, !changeForbidden);
    }
    if (flow.facts.AntivirusBoxEnabled)
        ui.setControlVisible(control::AntivirusOff, true);
    hideRow(ui, 2);
    hideRow(ui, 3);
    hideRow(ui, 4);
    ui.setControlVisible(control::Option, true);
    ui.setFocus(control::Password);
}

} // namespace

Layout ChooseLayout(const app::ProgramState& state, bool passwordExpired)
{
    if (state.NoPasswordRegistered || state.FirstUseState == drive::first_use::MustRegister)
        return Layout::Register;
    if (state.FirstUseState == drive::first_use::MustChange || passwordExpired)
        return Layout::Change;
    return Layout::Unlock;
}

void ShowLayout(PasswordFlow& flow, Layout layout)
{
    drive::ConfigPage p3 {};
    if (flow.drive.loadPage(3, p3) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        // Not knowing the administrator's rule, offer no change rather than one it forbids.
        drive::HAP3(p3).setPasswordChangeForbidden(true);
    }
    ShowLayout(flow, layout, p3);
}

void ShowLayout(PasswordFlow& flow, Layout layout, const drive::ConfigPage& page3)
{
    drive::ConfigPage p3 = page3;
    const drive::HAP3 hap3(p3);
    const bool pinUnlockOffered = hap3.isLocked() && hap3.pinBase() != 0;
    const bool autoLoginKept = hap3.autoLoginAllowed();
    flow.facts.layout = layout;
    switch (layout) {
    case Layout::Register:
        // A first registration always asks for a hint; a demanded one only where hints are used.
        showRegister(flow, flow.ctx.state.NoPasswordRegistered || !flow.facts.HintDisabled, autoLoginKept);
        break;
    case Layout::Change:
        showChange(flow, pinUnlockOffered);
        break;
    case Layout::Unlock:
        showUnlock(flow, hap3.passwordChangeForbiddenByte() != 0, pinUnlockOffered, autoLoginKept);
        break;
    case Layout::Starting:
        break;
    }
}

} // namespace kxra::flows
