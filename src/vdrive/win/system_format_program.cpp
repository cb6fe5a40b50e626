#include "vdrive/system_format_program.h"

namespace kxra::vdrive {

bool systemFormatProgramTakesImages()
{
    return false; // FORMAT.COM X:
}

} // namespace kxra::vdrive
