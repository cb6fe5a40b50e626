#pragma once

// A configuration page of the drive's hidden area: exactly 512 bytes. The drive keeps
// fifteen of them (1..15); page 0 exists but only the configuration wipe touches it.
// Read and change pages through the typed views (HAP1 .. HAP15), never by offset.

#include "drive/big_number.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kxra::drive {

inline constexpr std::size_t kConfigPageSize = 512;
using ConfigPage = std::array<std::uint8_t, kConfigPageSize>;

inline constexpr int kFirstConfigPage = 1;
inline constexpr int kLastConfigPage = 15;

// Page numbers by what they hold.
namespace page {
inline constexpr int UserPassword = 1; // HAP1
inline constexpr int AdminKey = 2; // HAP2
inline constexpr int State = 3; // HAP3
inline constexpr int Policy = 4; // HAP4
inline constexpr int InitialCopy = 5; // HAP5
inline constexpr int FileConditions12 = 6; // HAP6
inline constexpr int LogFirst = 7; // HAP7 (also holds the log header)
inline constexpr int LogLast = 11; // HAP11
inline constexpr int AutoLogin12 = 12; // HAP12
inline constexpr int AutoLogin3 = 13; // HAP13
inline constexpr int PasswordHistory = 14; // HAP14
inline constexpr int FileConditions34 = 15; // HAP15
} // namespace page

// 64-byte little-endian big number (RSA values, verifiers, password records);
// kBigNumberSize comes from big_number.h.
using BigNumberBytes = std::array<std::uint8_t, kBigNumberSize>;

// Exponent and modulus side by side: the 128 bytes that identify a key.
using KeyBytes = std::array<std::uint8_t, 2 * kBigNumberSize>;

// Seconds since 1 January 1970, as the drive stores them (32 bits).
using PageTime = std::uint32_t;

constexpr bool isConfigPageNumber(int number)
{
    return number >= kFirstConfigPage && number <= kLastConfigPage;
}

} // namespace kxra::drive
