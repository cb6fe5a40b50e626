#include "vdrive/system_format_program.h"

namespace kxra::vdrive {

bool systemFormatProgramTakesImages()
{
    return true; // mkfs.fat --offset N IMAGE
}

std::string driveLetterOfFolder(const std::filesystem::path& folder)
{
    (void)folder;
    return {}; // no drive letters
}

} // namespace kxra::vdrive
