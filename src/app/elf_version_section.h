#pragma once

// Our programs keep their version marker in an ELF section of its own
// (".kxra_version"), so that reading a program's version touches its headers and a
// few bytes instead of the whole file (tens of megabytes with debug information).
// Every offset and size read from the file is checked before use; a file that is not
// a 64-bit little-endian ELF file, or has no such section, gives nothing and the
// caller scans the file as before.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kxra::app {

inline constexpr const char* kVersionSectionName = ".kxra_version";

// Reads size bytes at offset into out; false when the file is shorter or unreadable.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The bytes of the version section, or nothing.
std::optional<std::string> readElfVersionSection(const ReadAt& readAt);

// The same over bytes held in memory (the fuzz target's and the tests' way in).
std::optional<std::string> readElfVersionSection(std::span<const std::uint8_t> file);

} // namespace kxra::app
