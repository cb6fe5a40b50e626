#pragma once

// The Option button of the password dialog (1030): it widens the dialog to show the
// second column (AutoRun, User Format, AutoLogin setup, Remove safely) and folds it
// away again, restoring the caption and the title. The dialog applies the width
// change; everything else goes through the UI port. Also the routing of the User
// Format button (1100), which folds the panel first.

#include "flows/password_flow.h"

#include <string>

namespace kxra::flows {

struct OptionPanel {
    bool open = false;
    std::string savedCaption; // the Option button's caption before "Back"
    std::string savedTitle;
    std::string titleBeforeAutoLoginSetup; // while check box 1043 is ticked
};

enum class OptionToggle {
    NotReady, // admission unfinished, or the drive is not the admitted one
    Opened,
    Closed,
};

struct OptionResult {
    OptionToggle toggle = OptionToggle::NotReady;
    int widthDelta = 0; // pixels to add to the dialog's width (negative when folding)
};

// The width the panel adds: the full width x 140 / 590, integer division.
int optionPanelWidth(int fullWidth);

OptionResult OnOption(PasswordFlow& flow, OptionPanel& panel);

// Check box 1043 ticked: the title asks for the password (msg::AutoLoginSetupTitle) and AutoRun, User
// Format and Remove safely wait; cleared: the title and the three buttons come back.
// A tick the folded panel already cleared changes nothing.
void OnAutoLoginSetup(PasswordFlow& flow, OptionPanel& panel, bool ticked);

enum class UserFormatRoute {
    Stopped, // the drive is not the admitted one, or the route cannot format (message shown)
    RunUserFormatDialog, // the drive-letter route: the user format dialog takes over
};

// Button 1100: the identity check, the panel folded (widthDelta), then by route.
UserFormatRoute OnUserFormat(PasswordFlow& flow, OptionPanel& panel, int& widthDelta);

} // namespace kxra::flows
