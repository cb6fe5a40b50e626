#pragma once

// The two values of the key handshake that are ours to choose, as per-user settings with
// fixed defaults. Section "session":
//   hostExponent  text, the public exponent of every session's host key as a hexadecimal
//                 number, most significant digit first ("10001" = 65537); odd, at least 3,
//                 at most 64 bytes. Default "10001".
//   selfTestText  text, exactly 64 printable ASCII characters: the message that every new
//                 RSA key pair encrypts and decrypts before it is used. Default below.
// A value that is absent or malformed is ignored in favour of the default.

#include <array>
#include <string>
#include <string_view>

#include "drive/big_number.h"

namespace kxra::platform {
class SettingsStore;
}

namespace kxra::drive {

inline constexpr std::string_view kCryptoSettingsSection = "session";
inline constexpr std::string_view kHostExponentKey = "hostExponent";
inline constexpr std::string_view kSelfTestTextKey = "selfTestText";

inline constexpr std::string_view kDefaultHostExponentHex = "10001";
inline constexpr std::string_view kDefaultSelfTestText
    = "Kestrel drive key self-test: the quick brown fox jumps over 1234";
static_assert(kDefaultSelfTestText.size() == kBigNumberSize);

struct CryptoSettings {
    BigNumber hostExponent {}; // little-endian
    std::array<char, kBigNumberSize> selfTestText {}; // not NUL-terminated
    std::string_view selfTest() const { return { selfTestText.data(), selfTestText.size() }; }
};

// The built-in values.
CryptoSettings defaultCryptoSettings();

// The settings of the store, each value falling back to its default on its own.
CryptoSettings loadCryptoSettings(platform::SettingsStore& store);

// Parses a hexadecimal exponent (optional "0x", most significant digit first) into a
// little-endian big number; false unless it is odd, at least 3 and fits 64 bytes.
[[nodiscard]] bool parseHostExponent(std::string_view hex, BigNumber& out);

} // namespace kxra::drive
