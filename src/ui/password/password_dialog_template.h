#pragma once

// Dialog 102, the password dialog, as its template lays it out: every control with
// its id, kind and rectangle in dialog units of the 339 x 190 template. The widths
// and heights are this program's; the positions are the template's.

#include <array>

namespace kxra::ui {

enum class ControlKind { Static, WrappedStatic, Edit, Button, DefaultButton, CheckBox };

struct ControlTemplate {
    int id;
    ControlKind kind;
    int x, y, width, height;
};

inline constexpr int kTemplateWidth = 339;
inline constexpr int kTemplateHeight = 190;

inline constexpr std::array<ControlTemplate, 29> kPasswordDialogTemplate { {
    { 1116, ControlKind::Static, 6, 7, 164, 8 }, // status line
    { 1098, ControlKind::Static, 6, 18, 64, 8 }, // row 1 label
    { 1090, ControlKind::Edit, 72, 15, 100, 14 }, // password
    { 1097, ControlKind::Static, 6, 43, 64, 8 },
    { 1110, ControlKind::Edit, 72, 40, 100, 14 }, // hint (read-only) or confirmation
    { 1094, ControlKind::Static, 6, 68, 64, 8 },
    { 1087, ControlKind::Edit, 72, 65, 100, 14 }, // new password or hint
    { 1112, ControlKind::WrappedStatic, 6, 93, 64, 18 }, // two lines: "New Password\n(confirm)"
    { 1088, ControlKind::Edit, 72, 90, 100, 14 },
    { 1111, ControlKind::Static, 6, 118, 64, 8 },
    { 1089, ControlKind::Edit, 72, 115, 100, 14 },
    { 1091, ControlKind::DefaultButton, 180, 15, 72, 14 }, // OK
    { 2, ControlKind::Button, 180, 40, 72, 14 }, // Cancel
    { 1092, ControlKind::Button, 180, 65, 72, 14 }, // Change Password / Pin-code unlock / Back
    { 1030, ControlKind::Button, 180, 91, 72, 14 }, // Option
    { 1031, ControlKind::Button, 260, 15, 74, 14 }, // AutoRun setting
    { 1100, ControlKind::Button, 260, 40, 74, 14 }, // User Format / Full Format
    { 1190, ControlKind::Button, 260, 91, 74, 14 }, // Remove safely
    { 1043, ControlKind::CheckBox, 260, 68, 76, 10 }, // AutoLogin setup
    { 1084, ControlKind::Button, 160, 5, 92, 9 }, // Cancel AutoLogin (wide enough for its Japanese caption)
    { 1044, ControlKind::CheckBox, 62, 69, 116, 10 }, // Disable AntiVirus Function
    { 1169, ControlKind::Static, 71, 93, 104, 8 }, // case text (register)
    { 1185, ControlKind::WrappedStatic, 72, 110, 180, 30 }, // policy text (register)
    { 1020, ControlKind::WrappedStatic, 7, 141, 64, 16 }, // "Password Policy:" (change), wraps where needed
    { 1168, ControlKind::Static, 72, 141, 104, 8 }, // case text (change)
    { 1184, ControlKind::WrappedStatic, 72, 157, 180, 30 }, // policy text (change)
    { 1118, ControlKind::Static, 5, 112, 62, 8 }, // Caps Lock indicators
    { 1119, ControlKind::Static, 5, 179, 62, 8 },
    { 1120, ControlKind::Static, 5, 130, 62, 8 },
} };

// The compact size the dialog starts with, from its full size in pixels: the width
// less width x 140 / 590 and the height less height x 230 / 300 (integer arithmetic).
inline constexpr int compactWidth(int fullWidth)
{
    return fullWidth - fullWidth * 140 / 590;
}
inline constexpr int compactHeight(int fullHeight)
{
    return fullHeight - fullHeight * 230 / 300;
}
// What a layout adds to the height: full height x k / 300.
inline constexpr int growth(int fullHeight, int k)
{
    return fullHeight * k / 300;
}

} // namespace kxra::ui
