#include "vdrive/bus_folder_variable.h"

#include <cstdlib>

namespace kxra::vdrive {

std::optional<std::filesystem::path> virtualBusFolderFromEnvironment()
{
    const char* folder = std::getenv("KXRA_VBUS");
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    return std::filesystem::path(folder);
}

} // namespace kxra::vdrive
