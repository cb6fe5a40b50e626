#pragma once

// Whether the system's format program can format a partition inside an image file, as
// mkfs.fat does with --offset on Linux. FORMAT.COM on Windows formats drive letters only:
// there the virtual bus formats its units' partitions itself.

namespace kxra::vdrive {

bool systemFormatProgramTakesImages();

} // namespace kxra::vdrive
