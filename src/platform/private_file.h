#pragma once

// Writing a file that holds something private (a Password-Recovery file): readable by
// its owner only, and never left half-written under its name. The bytes go to a new
// temporary file beside it, reach the disk, and the temporary file is renamed over the
// name; an existing file of that name is replaced only then.

#include <cstdint>
#include <span>
#include <string>

namespace kxra::platform {

enum class PrivateFileResult {
    Written,
    OpenFailed, // the temporary file could not be created (folder missing or not writable)
    WriteFailed, // writing, flushing or renaming failed; nothing was left behind
};

PrivateFileResult writePrivateFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace kxra::platform
