#pragma once

// Reading files that others may have put in place (bus entries, a drive folder named
// by one): only regular files, never through a link, never more than a cap.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kxra::vdrive {

// The bytes of a regular file; nothing for a link, a FIFO, a device, a folder, a file
// larger than maxBytes or one that cannot be read. Never waits on the file.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace kxra::vdrive
