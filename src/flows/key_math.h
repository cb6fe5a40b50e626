#pragma once

// EXP_MOD_REV and MakeVerifyRSAKey for the flows, on the 64-byte numbers of the
// pages. (Kept apart from the page views: drive/big_number.h and drive/config_page.h
// both define kBigNumberSize and cannot share a translation unit.)

#include <array>
#include <cstdint>

namespace kxra::flows {

using Number64 = std::array<std::uint8_t, 64>;

// out = base ^ exponent mod modulus; EXP_MOD_REV's result (0 on success).
[[nodiscard]] int expModRev(
    const Number64& base, const Number64& exponent, const Number64& modulus, Number64& out, bool driveFound);

// A 512-bit password key pair (MakeVerifyRSAKey's result, 0 on success); the
// private exponent is made, used for the self-test and wiped here.
[[nodiscard]] int makePasswordKey(Number64& modulus, Number64& exponent, bool driveFound);

// A 512-bit AutoLogin key pair: the drive keeps the public exponent and the modulus,
// the PC the private exponent (the caller wipes it).
[[nodiscard]] int makeAutoLoginKey(
    Number64& modulus, Number64& publicExponent, Number64& privateExponent, bool driveFound);

} // namespace kxra::flows
