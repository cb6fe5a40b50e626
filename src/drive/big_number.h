#pragma once

// Big numbers as the drive and the configuration pages hold them: 64 bytes, unsigned, least
// significant byte first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kxra::drive {

inline constexpr std::size_t kBigNumberSize = 64;
using BigNumber = std::array<std::uint8_t, kBigNumberSize>;

// Results of EXP_MOD_REV.
enum ExpModResult : int {
    ExpModOk = 0,
    ExpModNullBuffer = 1,
    ExpModArithmetic = 170, // the arithmetic failed, e.g. a zero modulus
    ExpModNoDrive = 255, // discovery has not found a drive yet
};

// out = base ^ exponent mod modulus on four 64-byte little-endian buffers. driveFound is the
// program state's DriveFound flag. Checks in this order: a null buffer (1), no drive (255,
// out untouched); then out is cleared and the result written (170 leaves out all zero).
// out may be the same buffer as any input.
[[nodiscard]] int EXP_MOD_REV(const std::uint8_t* base, const std::uint8_t* exponent,
    const std::uint8_t* modulus, std::uint8_t* out, bool driveFound);
[[nodiscard]] int EXP_MOD_REV(const BigNumber& base, const BigNumber& exponent, const BigNumber& modulus,
    BigNumber& out, bool driveFound);

// Makes value smaller than modulus the way the drive expects: from the top byte down, the
// value takes zero while the modulus byte is zero, and at the first non-zero modulus byte it
// takes that byte minus one. False (value unchanged) when the modulus is zero.
[[nodiscard]] bool clampBelow(
    std::span<std::uint8_t, kBigNumberSize> value, std::span<const std::uint8_t, kBigNumberSize> modulus);

// Compares two little-endian numbers: negative if a < b, 0 if equal, positive if a > b. The
// shorter one counts as zero-extended; two empty numbers are equal.
int compareLittleEndian(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

} // namespace kxra::drive
