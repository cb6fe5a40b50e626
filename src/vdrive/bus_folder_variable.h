#pragma once

// KXRA_VBUS, the folder of the virtual bus, read from the environment as the system
// spells it (UTF-16 on Windows, where a narrow getenv holds only what the ANSI code
// page can spell). The emulator's own look at the environment: kxra-vdrive, kxra and
// the desktop program all take the bus from here.

#include <filesystem>
#include <optional>

namespace kxra::vdrive {

// Nothing when the variable is unset or empty: then no virtual drive is ever seen.
std::optional<std::filesystem::path> virtualBusFolderFromEnvironment();

} // namespace kxra::vdrive
