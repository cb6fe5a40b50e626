#include "drive/rsa_key_maker.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <cryptopp/argnames.h>
#include <cryptopp/des.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include "platform/secure_memory.h"

namespace kxra::drive {

namespace {

// Results of one key-pair generation; any failure counts as one failed attempt.
enum GenerateResult : int {
    GenerateOk = 0,
    GenerateBadBits = 1,
    GenerateInvalidKey = 17,
    GenerateException = 170,
};

CryptoPP::Integer decodeLittleEndian(const std::uint8_t* bytes)
{
    platform::WipedArray<kBigNumberSize> bigEndian;
    std::reverse_copy(bytes, bytes + kBigNumberSize, bigEndian.data());
    return CryptoPP::Integer(bigEndian.data(), kBigNumberSize, CryptoPP::Integer::UNSIGNED);
}

void encodeLittleEndian(const CryptoPP::Integer& value, std::uint8_t* out)
{
    platform::WipedArray<kBigNumberSize> bigEndian;
    value.Encode(bigEndian.data(), kBigNumberSize, CryptoPP::Integer::UNSIGNED);
    std::reverse_copy(bigEndian.data(), bigEndian.data() + kBigNumberSize, out);
}

// One key pair from the auto-seeded X9.17 generator over DES-EDE3, validated at level 3.
int generateKeyPair(int bits, const CryptoPP::Integer& exponent, BigNumber& n, BigNumber& e,
    platform::WipedArray<kBigNumberSize>& d)
{
    if (bits % 128 != 0 || bits <= 0 || bits > static_cast<int>(8 * kBigNumberSize))
        return GenerateBadBits;
    try {
        CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> rng;
        CryptoPP::InvertibleRSAFunction privateKey;
        privateKey.GenerateRandom(rng, RsaKeyParameters(bits, bits, exponent));
        CryptoPP::RSAFunction publicKey;
        publicKey.Initialize(privateKey.GetModulus(), privateKey.GetPublicExponent());
        if (!privateKey.Validate(rng, 3) || !publicKey.Validate(rng, 3))
            return GenerateInvalidKey;
        encodeLittleEndian(privateKey.GetModulus(), n.data());
        encodeLittleEndian(privateKey.GetPublicExponent(), e.data());
        encodeLittleEndian(privateKey.GetPrivateExponent(), d.data());
        return GenerateOk;
    } catch (...) {
        return GenerateException;
    }
}

} // namespace

bool RsaKeyParameters::GetVoidValue(const char* name, const std::type_info& valueType, void* pValue) const
{
    using CryptoPP::NameValuePairs;
    namespace Name = CryptoPP::Name;
    const auto giveInt = [&](const std::optional<int>& value) {
        if (!value)
            return false;
        NameValuePairs::ThrowIfTypeMismatch(name, typeid(int), valueType);
        *static_cast<int*>(pValue) = *value;
        return true;
    };
    if (std::strcmp(name, Name::ModulusSize()) == 0)
        return giveInt(m_modulusSize);
    if (std::strcmp(name, Name::KeySize()) == 0)
        return giveInt(m_keySize);
    if (std::strcmp(name, Name::PublicExponent()) == 0) {
        NameValuePairs::ThrowIfTypeMismatch(name, typeid(CryptoPP::Integer), valueType);
        *static_cast<CryptoPP::Integer*>(pValue) = m_publicExponent;
        return true;
    }
    if (std::strcmp(name, "ValueNames") == 0) {
        NameValuePairs::ThrowIfTypeMismatch(name, typeid(std::string), valueType);
        auto& names = *static_cast<std::string*>(pValue);
        if (m_modulusSize)
            (names += Name::ModulusSize()) += ';';
        if (m_keySize)
            (names += Name::KeySize()) += ';';
        (names += Name::PublicExponent()) += ';';
        return true;
    }
    return false;
}

int MakeVerifyRSAKey(std::uint8_t* nOut, std::uint8_t* eOut, std::uint8_t* dOut, int bits,
    const std::uint8_t* eIn, bool driveFound, std::string_view selfTestText)
{
    if (nOut == nullptr || eOut == nullptr || dOut == nullptr)
        return MakeKeyNullBuffer;
    if (!driveFound)
        return MakeKeyNoDrive;
    // 64-byte numbers hold keys of at most 512 bits.
    if (bits <= 0 || bits % 128 != 0 || bits > static_cast<int>(8 * kBigNumberSize))
        return MakeKeyBadBits;
    try {
        const CryptoPP::Integer exponent = eIn != nullptr
            ? decodeLittleEndian(eIn)
            : CryptoPP::Integer(static_cast<long>(kDefaultPublicExponent));
        const std::size_t messageBytes = static_cast<std::size_t>(bits) / 8;

        BigNumber n {};
        BigNumber e {};
        platform::WipedArray<kBigNumberSize> d;
        platform::WipedArray<kBigNumberSize> message;
        platform::WipedArray<kBigNumberSize> cipher;
        platform::WipedArray<kBigNumberSize> plain;
        int result = MakeKeyGenerationFailed;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (generateKeyPair(bits, exponent, n, e, d) != GenerateOk) {
                result = MakeKeyGenerationFailed;
                continue;
            }
            if ((n[0] & 1) == 0) {
                result = MakeKeyEvenModulus;
                continue;
            }
            if (compareLittleEndian(e, n) >= 0) {
                result = MakeKeyExponentTooLarge;
                continue;
            }
            message.clear();
            const std::size_t copied = std::min(messageBytes, selfTestText.size());
            std::memcpy(message.data(), selfTestText.data(), copied);
            if (!clampBelow(message.bytes(), n)) {
                result = MakeKeyClampFailed;
                continue;
            }
            std::memset(cipher.data(), 0x55, kBigNumberSize);
            std::memset(plain.data(), 0xAA, kBigNumberSize);
            if (EXP_MOD_REV(message.data(), e.data(), n.data(), cipher.data(), driveFound) != ExpModOk)
                return MakeKeyTestEncryptFailed;
            if (EXP_MOD_REV(cipher.data(), d.data(), n.data(), plain.data(), driveFound) != ExpModOk)
                return MakeKeyTestDecryptFailed;
            if (compareLittleEndian(plain.bytes(), message.bytes()) != 0) {
                result = MakeKeyTestMismatch;
                continue;
            }
            std::memcpy(nOut, n.data(), kBigNumberSize);
            std::memcpy(eOut, e.data(), kBigNumberSize);
            std::memcpy(dOut, d.data(), kBigNumberSize);
            return MakeKeyOk;
        }
        return result;
    } catch (...) {
        return MakeKeyException;
    }
}

} // namespace kxra::drive
