#pragma once

// The 16-byte page access block that lets the caller touch the hidden configuration
// pages: the access code (default "QM864"), zero bytes up to byte 6, and a 9-byte
// filler. Page commands carry the first 7 bytes in their command block; the page
// access-code reset encrypts all 16. The values are settings (section "pageaccess",
// keys "code" and "filler") so a drive family with other values needs no rebuild.

#include <array>
#include <cstdint>
#include <string>

namespace kxra::platform {
class SettingsStore;
}

namespace kxra::drive {

inline constexpr std::size_t kPageAccessBlockSize = 16;
inline constexpr std::size_t kPageAccessCodeBytes = 7; // what page commands carry
inline constexpr std::size_t kPageAccessCodeMaxLength = 6;
inline constexpr std::size_t kPageAccessFillerSize = 9;

inline constexpr const char* kPageAccessSection = "pageaccess";
inline constexpr const char* kPageAccessCodeKey = "code";
inline constexpr const char* kPageAccessFillerKey = "filler";
inline constexpr const char* kDefaultPageAccessCode = "QM864";
// Our fixed filler: the text "KXRAPAGES".
inline constexpr std::array<std::uint8_t, kPageAccessFillerSize> kDefaultPageAccessFiller { 'K', 'X', 'R',
    'A', 'P', 'A', 'G', 'E', 'S' };

using PageAccessBlock = std::array<std::uint8_t, kPageAccessBlockSize>;
using PageAccessCode = std::array<std::uint8_t, kPageAccessCodeBytes>;

// Builds the block from a code (at most 6 characters, cut there) and a filler.
PageAccessBlock makePageAccessBlock(
    const std::string& code, const std::array<std::uint8_t, kPageAccessFillerSize>& filler);

PageAccessBlock defaultPageAccessBlock();

// The block from the settings; each value missing or unusable (a code that is empty
// or longer than 6 characters, a filler that is not 9 bytes) takes its default. A null
// store gives the defaults.
PageAccessBlock loadPageAccessBlock(platform::SettingsStore* settings);

// Bytes 0..6 of the block, for command bytes 5..11.
PageAccessCode pageAccessCode(const PageAccessBlock& block);

} // namespace kxra::drive
