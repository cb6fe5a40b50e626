#pragma once

// Short forms of the messages the flows show.

#include "app/ui_port.h"

#include <string>
#include <vector>

namespace kxra::flows {

// Message N of the string table with its arguments.
void showText(app::UiPort& ui, int stringId, std::vector<std::string> args = {}, std::string caption = {},
    app::MessageIcon icon = app::MessageIcon::None);
// "SYSTEM-ERROR: <operation>", with the caption "Error" where the dialogs use it.
void showSystemError(app::UiPort& ui, const std::string& operation, bool errorCaption = false);
// The text of string N with its arguments (for captions and titles).
std::string formatText(int stringId, const std::vector<std::string>& args = {});

// The program's version text shown in titles.
inline constexpr const char* kToolVersionText = "1.80";
inline constexpr int kToolVersionNumber = 180;

} // namespace kxra::flows
