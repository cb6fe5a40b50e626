#pragma once

// Paths that others may have put in place (a name typed by the person, the settings
// file, a drive's folder): what lies there, told before anything opens it, so that a
// FIFO never blocks a program, a device is never read or replaced as if it were a
// file, and a huge file is never read whole.

#include <cstdint>
#include <limits>
#include <string>

namespace kxra::platform {

// "" when nothing is at the path or it is a regular file of at most maxBytes; else why
// it is no such file ("a FIFO", "a character device", "a folder", "a symbolic link",
// "larger than N bytes", or the error of looking). followLink: a link counts as what
// it points to; else a link is refused as such.
std::string notARegularFile(const std::string& path, bool followLink,
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

} // namespace kxra::platform
