#pragma once

// The self-tested RSA key pairs of the key handshake and of the password verifier.

#include <cstdint>
#include <optional>
#include <string_view>

#include <cryptopp/cryptlib.h>
#include <cryptopp/integer.h>

#include "drive/big_number.h"
#include "drive/crypto_settings.h"

namespace kxra::drive {

// Results of MakeVerifyRSAKey.
enum MakeKeyResult : int {
    MakeKeyOk = 0,
    MakeKeyNullBuffer = 1,
    MakeKeyBadBits = 2,
    MakeKeyGenerationFailed = 3, // generation or validation failed three times
    MakeKeyEvenModulus = 4, // the modulus came out even three times
    MakeKeyExponentTooLarge = 5, // e was not below n after three attempts
    MakeKeyClampFailed = 6, // the test message could not be clamped below n
    MakeKeyTestEncryptFailed = 7,
    MakeKeyTestDecryptFailed = 8,
    MakeKeyTestMismatch = 9, // the decrypted test message differed three times
    MakeKeyException = 170,
    MakeKeyNoDrive = 255,
};

// The exponent used when none is given: 65537.
inline constexpr std::uint32_t kDefaultPublicExponent = 65537;

// Makes an RSA key pair of `bits` bits and proves it by encrypting and decrypting the first
// bits/8 characters of selfTestText; writes n, e and d (64 bytes each, little-endian, zero
// above the key's size) only on success. bits must be a multiple of 128 from 128 to 512, the
// size that 64-byte numbers hold. eIn is a 64-byte little-endian public exponent, or null
// for 65537. Up to three attempts. dOut receives a private exponent: the caller wipes it.
[[nodiscard]] int MakeVerifyRSAKey(std::uint8_t* nOut, std::uint8_t* eOut, std::uint8_t* dOut, int bits,
    const std::uint8_t* eIn, bool driveFound, std::string_view selfTestText = kDefaultSelfTestText);

// The parameters handed to Crypto++'s RSA key generator. Both "ModulusSize" and "KeySize"
// name the modulus size; the generator reads only the first it finds, and an unread name
// must not throw (a MakeParameters chain throws from its destructor for every unread name,
// which ends the process when it happens while an exception is unwinding).
class RsaKeyParameters : public CryptoPP::NameValuePairs {
public:
    RsaKeyParameters(
        std::optional<int> modulusSize, std::optional<int> keySize, CryptoPP::Integer publicExponent)
        : m_modulusSize(modulusSize)
        , m_keySize(keySize)
        , m_publicExponent(std::move(publicExponent))
    {
    }

    bool GetVoidValue(const char* name, const std::type_info& valueType, void* pValue) const override;

private:
    std::optional<int> m_modulusSize;
    std::optional<int> m_keySize;
    CryptoPP::Integer m_publicExponent;
};

} // namespace kxra::drive
