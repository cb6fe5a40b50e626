#pragma once

// Asks for the password the drive had before an interrupted change (the user area still
// takes it, page 1 already the new one), in a masked edit of at most 16 characters.

#include <windows.h>

#include <memory>
#include <string>

namespace kxra::ui::win {

// The typed text (wiped by whoever holds it last); nullptr when the person cancelled.
std::shared_ptr<std::string> askPreviousPassword(HWND owner);

} // namespace kxra::ui::win
