#pragma once

// The version record of a Windows executable (the antivirus program): PE headers,
// section table, resource directory -> RT_VERSION -> VS_VERSIONINFO. Every offset
// read from the file is checked against the file before use; malformed input gives
// a failure result, never a read outside the bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kxra::app {

enum class PeVersionResult {
    Found, // the VS_VERSIONINFO block was copied out
    NoRecord, // not a PE file, or it has no version resource
    Unreadable, // a version resource is listed but its bytes lie outside the file
};

// Finds the version resource of a PE image and copies its block.
PeVersionResult readPeVersionBlock(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& block);

// "\StringFileInfo\<table>\<name>" of a VS_VERSIONINFO block (table: 8 hex digits, any case),
// as UTF-8 text; nothing when missing or malformed.
std::optional<std::string> queryVersionString(
    std::span<const std::uint8_t> block, const std::string& table, const std::string& name);

// The first language and code page of "\VarFileInfo\Translation".
struct Translation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};
std::optional<Translation> queryTranslation(std::span<const std::uint8_t> block);

} // namespace kxra::app
