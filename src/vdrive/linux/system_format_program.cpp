#include "vdrive/system_format_program.h"

namespace kxra::vdrive {

bool systemFormatProgramTakesImages()
{
    return true; // mkfs.fat --offset N IMAGE
}

} // namespace kxra::vdrive
