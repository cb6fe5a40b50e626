#include "flows/password/option_panel.h"

#include "drive/config_page.h"
#include "drive/hap_state.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/format/user_format_flow.h"
#include "strings/message_ids.h"

namespace kxra::flows {

int optionPanelWidth(int fullWidth)
{
    return fullWidth * 140 / 590;
}

OptionResult OnOption(PasswordFlow& flow, OptionPanel& panel)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    if (!state.SessionReady.load())
        return {};
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return {};
    const int width = optionPanelWidth(state.FullSize.width);
    if (!panel.open) {
        drive::ConfigPage page3 {};
        if (flow.drive.loadPage(3, page3) != 0) {
            showSystemError(ui, "SDM_LoadPage");
            page3.fill(0); // the panel still opens, with nothing hidden
        }
        if (drive::HAP3(page3).userFormatDisabledByte() == 1) // user format disabled by the administrator
            ui.setControlVisible(control::UserFormat, false);
        ui.setControlEnabled(control::ChangeButton, false);
        ui.setControlEnabled(control::AutoRun, true);
        ui.setControlEnabled(control::UserFormat, true);
        ui.setControlEnabled(control::RemoveSafely, true);
        const bool noAutoLogin = state.NoPasswordRegistered || state.FirstUseState == 2;
        ui.setControlEnabled(control::AutoLoginSetup, !noAutoLogin);
        panel.savedCaption = ui.controlText(control::Option);
        ui.setControlText(control::Option, formatText(strings::msg::BackCaption));
        panel.savedTitle = ui.controlText(control::Title);
        std::string title = formatText(strings::msg::OptionCaption);
        if (state.AntivirusModel)
            title += std::string(30, ' ') + state.AntivirusVersionText;
        ui.setControlText(control::Title, title);
        panel.open = true;
        return { OptionToggle::Opened, width };
    }
    ui.setControlEnabled(control::ChangeButton, true);
    ui.setControlEnabled(control::AutoRun, false);
    ui.setControlEnabled(control::UserFormat, false);
    ui.setControlEnabled(control::RemoveSafely, false);
    ui.setControlEnabled(control::AutoLoginSetup, false);
    flow.facts.AutoLoginSetupChecked = false; // its tick is cleared with it
    ui.setControlText(control::Option, panel.savedCaption);
    ui.setControlText(control::Title, panel.savedTitle);
    panel.open = false;
    ui.setFocus(control::Password);
    return { OptionToggle::Closed, -width };
}

void OnAutoLoginSetup(PasswordFlow& flow, OptionPanel& panel, bool ticked)
{
    auto& ui = flow.ctx.ui;
    if (ticked == flow.facts.AutoLoginSetupChecked)
        return;
    flow.facts.AutoLoginSetupChecked = ticked;
    if (ticked) {
        panel.titleBeforeAutoLoginSetup = ui.controlText(control::Title);
        ui.setControlText(control::Title, formatText(strings::msg::AutoLoginSetupTitle));
    } else {
        ui.setControlText(control::Title, panel.titleBeforeAutoLoginSetup);
    }
    for (int id : { control::AutoRun, control::UserFormat, control::RemoveSafely })
        ui.setControlEnabled(id, !ticked);
    if (ticked)
        ui.setFocus(control::Password);
}

UserFormatRoute OnUserFormat(PasswordFlow& flow, OptionPanel& panel, int& widthDelta)
{
    widthDelta = 0;
    auto& ui = flow.ctx.ui;
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return UserFormatRoute::Stopped;
    if (panel.open)
        widthDelta = OnOption(flow, panel).widthDelta;
    if (!formatReachable(flow))
        return UserFormatRoute::Stopped;
    return UserFormatRoute::RunUserFormatDialog;
}

} // namespace kxra::flows
