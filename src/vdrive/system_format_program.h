#pragma once

// Whether the system's format program can format a partition inside an image file, as
// mkfs.fat does with --offset on Linux. FORMAT.COM on Windows formats drive letters only:
// there the virtual bus formats its units' partitions itself.

#include <filesystem>
#include <string>

namespace kxra::vdrive {

bool systemFormatProgramTakesImages();

// The drive letter ("K:") whose root is this folder, where the system maps letters onto
// folders (Wine's drive links); "" when none is. A virtual unit whose folder is a letter's
// root is formatted by the system's program over that letter.
std::string driveLetterOfFolder(const std::filesystem::path& folder);

} // namespace kxra::vdrive
