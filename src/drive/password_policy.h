#pragma once

// The drive's password policy (page 4) applied to a new password before it is sent.

#include <cstddef>
#include <cstdint>

namespace kxra::drive {

namespace policy_result {
inline constexpr int Passes = 0;
inline constexpr int BadArguments = -1;
inline constexpr int TooShort = 2;
inline constexpr int TooFewDigits = 3;
inline constexpr int TooFewSymbols = 4;
inline constexpr int TooFewLetters = 5;
} // namespace policy_result

// *outFlag = 1 first, 0 when the password passes. The length rule counts the text up to
// its first zero byte (never past bufferLength); the letter, digit and symbol counts run
// over the first bufferLength bytes, where zero bytes and spaces count as nothing.
// Rules in the order length, letters, digits, symbols; the first failure is returned.
// -1: password or outFlag null, or bufferLength below minLength.
[[nodiscard]] int SDM_CheckPasswordPolicy(int minLength, int minLetters, int minDigits, int minSymbols,
    const std::uint8_t* password, std::size_t bufferLength, int* outFlag);

} // namespace kxra::drive
