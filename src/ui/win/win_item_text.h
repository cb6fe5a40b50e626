#pragma once

// Texts of the Win32 windows: the table's text of a message id, and a dialog item's text
// set from UTF-8.

#include "platform/win/win_text.h"
#include "strings/string_table.h"

#include <windows.h>

#include <string>

namespace kxra::ui::win {

inline std::string tableText(int id)
{
    return std::string(strings::text(id));
}

inline void setItemText(HWND dialog, int id, const std::string& text)
{
    SetDlgItemTextW(dialog, id, platform::win::widen(text).c_str());
}

} // namespace kxra::ui::win
