#include "platform/keyboard_indicator.h"

#include <windows.h>

namespace kxra::platform {

std::optional<bool> windowSystemCapsLock()
{
    // The low bit of the key's state: toggled on.
    return (::GetKeyState(VK_CAPITAL) & 0x0001) != 0;
}

} // namespace kxra::platform
