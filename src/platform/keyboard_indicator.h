#pragma once

// Caps Lock as the window system shows it (the XKB indicator on X11); nothing where the
// window system cannot tell. The keyboard's own LEDs are read by the caller first.

#include <optional>

namespace kxra::platform {

std::optional<bool> windowSystemCapsLock();

} // namespace kxra::platform
