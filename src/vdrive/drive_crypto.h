#pragma once

// The controller's own arithmetic: 64-byte little-endian big numbers, its RSA
// key and AES-128 in ECB mode, all with Crypto++ directly.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kxra::vdrive {

using Big = std::array<std::uint8_t, 64>; // least significant byte first

struct RsaTriple {
    std::string n, e, d; // big-endian hexadecimal
};

// A fresh 512-bit key pair with public exponent 65537.
RsaTriple generateRsa512();
// base^exponent mod modulus on little-endian values; false on any arithmetic error.
bool modExp(const Big& base, const Big& exponent, const Big& modulus, Big& out);
// As above with the exponent and modulus as big-endian hex text.
bool modExpHex(const Big& base, const std::string& exponentHex, const std::string& modulusHex, Big& out);
// The 64-byte little-endian form of a big-endian hex number; false when it does not fit.
bool hexToBig(const std::string& hex, Big& out);
// Makes value smaller than modulus the way both sides of the session do; false for a zero modulus.
[[nodiscard]] bool clampBelow(Big& value, const Big& modulus);
// True when a < b (little-endian).
bool lessThan(const Big& a, const Big& b);
void randomBytes(std::span<std::uint8_t> out);
bool aesEcbDecrypt(
    const std::array<std::uint8_t, 16>& key, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

} // namespace kxra::vdrive
