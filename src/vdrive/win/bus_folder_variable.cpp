#include "vdrive/bus_folder_variable.h"

#include <windows.h>

#include <string>

namespace kxra::vdrive {

std::optional<std::filesystem::path> virtualBusFolderFromEnvironment()
{
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = ::GetEnvironmentVariableW(L"KXRA_VBUS", value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return std::nullopt; // unset (or empty)
        if (length < value.size()) {
            value.resize(length);
            return std::filesystem::path(value);
        }
        value.resize(length); // too small: length is the size it needs
    }
}

} // namespace kxra::vdrive
