#include <gtest/gtest.h>

#include <cryptopp/des.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include "drive/rsa_key_maker.h"

namespace kxra::drive {
namespace {

CryptoPP::Integer toInteger(const BigNumber& value)
{
    BigNumber bigEndian;
    std::reverse_copy(value.begin(), value.end(), bigEndian.begin());
    return CryptoPP::Integer(bigEndian.data(), bigEndian.size());
}

BigNumber littleEndian(std::uint32_t value)
{
    BigNumber number {};
    for (int i = 0; i < 4; ++i)
        number[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return number;
}

// A key pair the drive can use: n odd of the full size, e as asked, d inverting e modulo n
// on a message (checked independently of the key maker's own self-test).
void expectWorkingKey(
    const BigNumber& n, const BigNumber& e, const BigNumber& d, std::uint32_t exponent, int bits)
{
    const CryptoPP::Integer modulus = toInteger(n);
    EXPECT_EQ(modulus.BitCount(), static_cast<unsigned>(bits));
    EXPECT_TRUE(modulus.IsOdd());
    EXPECT_EQ(toInteger(e), CryptoPP::Integer(static_cast<long>(exponent)));
    const CryptoPP::Integer message("0x123456789abcdef0fedcba9876543210");
    const CryptoPP::Integer cipher = a_exp_b_mod_c(message, toInteger(e), modulus);
    EXPECT_EQ(a_exp_b_mod_c(cipher, toInteger(d), modulus), message);
}

TEST(MakeVerifyRSAKey, DefaultExponentIs65537)
{
    BigNumber n, e, d;
    ASSERT_EQ(MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true), MakeKeyOk);
    expectWorkingKey(n, e, d, 65537, 512);
}

TEST(MakeVerifyRSAKey, GivenExponentAndSmallerSizes)
{
    struct Case {
        int bits;
        std::uint32_t exponent;
    };
    for (const Case c : { Case { 512, 3 }, Case { 512, 0x10001 }, Case { 384, 0x10001 }, Case { 256, 17 } }) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, e = " << c.exponent);
        BigNumber n, e, d;
        const BigNumber exponent = littleEndian(c.exponent);
        ASSERT_EQ(MakeVerifyRSAKey(n.data(), e.data(), d.data(), c.bits, exponent.data(), true), MakeKeyOk);
        expectWorkingKey(n, e, d, c.exponent, c.bits);
        // Above the key's size the numbers are zero.
        for (std::size_t i = static_cast<std::size_t>(c.bits) / 8; i < kBigNumberSize; ++i)
            ASSERT_EQ(n[i] | d[i], 0) << i;
    }
}

TEST(MakeVerifyRSAKey, Refusals)
{
    struct Case {
        const char* what;
        int bits;
        bool nullOut;
        bool driveFound;
        std::uint32_t exponent; // 0: default
        int expected;
    };
    const Case cases[] = {
        { "bits 520, not a multiple of 128", 520, false, true, 0, MakeKeyBadBits },
        { "bits 2176, above 2048", 2176, false, true, 0, MakeKeyBadBits },
        { "bits 1024, wider than 64 bytes", 1024, false, true, 0, MakeKeyBadBits },
        { "bits 0", 0, false, true, 0, MakeKeyBadBits },
        { "null output", 512, true, true, 0, MakeKeyNullBuffer },
        { "no drive", 512, false, false, 0, MakeKeyNoDrive },
        // An even exponent cannot make a key: generation fails on every attempt.
        { "even exponent", 512, false, true, 0x14092, MakeKeyGenerationFailed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BigNumber n {}, e {}, d {};
        const BigNumber exponent = littleEndian(c.exponent);
        int result = -1;
        EXPECT_NO_THROW(result = MakeVerifyRSAKey(c.nullOut ? nullptr : n.data(), e.data(), d.data(), c.bits,
                            c.exponent != 0 ? exponent.data() : nullptr, c.driveFound));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(d, BigNumber {}) << "no private exponent is written on failure";
    }
}

// The generator reads "ModulusSize" first and "KeySize" only when the former is absent: both
// forms give a key of that size, and the unread name throws nothing.
TEST(RsaKeyParameters, EitherNameSetsTheSizeAndNeitherThrows)
{
    struct Case {
        const char* what;
        std::optional<int> modulusSize;
        std::optional<int> keySize;
        unsigned bits;
    };
    const Case cases[] = {
        { "both names", 512, 512, 512 },
        { "ModulusSize only", 384, std::nullopt, 384 },
        { "KeySize only", std::nullopt, 256, 256 },
    };
    CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> rng;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CryptoPP::InvertibleRSAFunction key;
        EXPECT_NO_THROW({
            RsaKeyParameters params(c.modulusSize, c.keySize, CryptoPP::Integer(65537L));
            key.GenerateRandom(rng, params);
        });
        EXPECT_EQ(key.GetModulus().BitCount(), c.bits);
        EXPECT_EQ(key.GetPublicExponent(), CryptoPP::Integer(65537L));
        EXPECT_TRUE(key.Validate(rng, 3));
    }
}

} // namespace
} // namespace kxra::drive
