// The GMP and Crypto++ that scripts/setup-windows cross-builds, run under Wine: the
// calls the drive library makes of them give the right answers there, and the generators
// find the operating system's entropy.
#include <gtest/gtest.h>

#include <gmp.h>

#include <cryptopp/aes.h>
#include <cryptopp/des.h>
#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "drive/test_hex.h"

namespace {

using kxra::drive::test::fromHex;
using kxra::drive::test::toHex;

// The drive's 64-byte numbers are eight limbs of 64 bits, on Windows too, where long has 32.
static_assert(GMP_NUMB_BITS == 64);
constexpr std::size_t kLimbs = 8;
using Limbs = std::vector<mp_limb_t>;

Limbs securePower(const Limbs& base, const Limbs& exponent, const Limbs& modulus)
{
    const auto n = static_cast<mp_size_t>(modulus.size());
    const mp_bitcnt_t bits = GMP_NUMB_BITS * exponent.size();
    Limbs scratch(static_cast<std::size_t>(mpn_sec_powm_itch(n, bits, n)));
    Limbs result(modulus.size());
    mpn_sec_powm(result.data(), base.data(), n, exponent.data(), bits, modulus.data(), n, scratch.data());
    return result;
}

CryptoPP::Integer toInteger(const Limbs& limbs)
{
    CryptoPP::Integer value;
    for (std::size_t i = limbs.size(); i-- > 0;)
        value = (value << 64) + CryptoPP::Integer(CryptoPP::Integer::POSITIVE, CryptoPP::lword { limbs[i] });
    return value;
}

TEST(MingwGmp, SecurePowerAgreesWithCryptopp)
{
    std::mt19937_64 random(20250520);
    for (int round = 0; round < 16; ++round) {
        Limbs base(kLimbs), exponent(kLimbs), modulus(kLimbs);
        for (std::size_t i = 0; i < kLimbs; ++i) {
            base[i] = random();
            exponent[i] = random();
            modulus[i] = random();
        }
        modulus[0] |= 1; // Montgomery's power needs an odd modulus
        modulus[kLimbs - 1] |= mp_limb_t { 1 } << 63;
        base[kLimbs - 1] &= modulus[kLimbs - 1] >> 1; // below the modulus
        const auto expected
            = CryptoPP::ModularExponentiation(toInteger(base), toInteger(exponent), toInteger(modulus));
        EXPECT_EQ(toInteger(securePower(base, exponent, modulus)), expected) << "round " << round;
    }
}

TEST(MingwGmp, FermatHoldsForAKnownPrime)
{
    // 2^521 - 1 is prime, so a^(p-1) = 1 (mod p) for every base a below it.
    Limbs prime(9, ~mp_limb_t { 0 });
    prime[8] = 0x1ff;
    Limbs exponent = prime;
    exponent[0] -= 1;
    for (mp_limb_t a : { 2u, 3u, 65537u }) {
        Limbs base(9, 0);
        base[0] = a;
        Limbs one(9, 0);
        one[0] = 1;
        EXPECT_EQ(securePower(base, exponent, prime), one) << "base " << a;
    }
}

TEST(MingwCryptopp, AesGivesTheFips197Answer)
{
    const auto key = fromHex("000102030405060708090a0b0c0d0e0f");
    const auto plain = fromHex("00112233445566778899aabbccddeeff");
    CryptoPP::AES::Encryption aes(key.data(), key.size());
    std::array<std::uint8_t, 16> cipher {};
    aes.ProcessBlock(plain.data(), cipher.data());
    EXPECT_EQ(toHex(cipher.data(), cipher.size()), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(MingwCryptopp, GeneratorsSeedFromTheSystem)
{
    // Both throw if the system's random source cannot be opened.
    CryptoPP::AutoSeededRandomPool pool;
    CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> x917;
    for (CryptoPP::RandomNumberGenerator* rng : { static_cast<CryptoPP::RandomNumberGenerator*>(&pool),
             static_cast<CryptoPP::RandomNumberGenerator*>(&x917) }) {
        std::array<std::uint8_t, 32> first {}, second {};
        rng->GenerateBlock(first.data(), first.size());
        rng->GenerateBlock(second.data(), second.size());
        EXPECT_NE(first, second);
    }
}

TEST(MingwCryptopp, RsaKeyPairValidatesAndInverts)
{
    CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> rng;
    CryptoPP::InvertibleRSAFunction key;
    key.Initialize(rng, 512, 65537);
    EXPECT_EQ(key.GetModulus().BitCount(), 512u);
    EXPECT_TRUE(key.Validate(rng, 3));
    const CryptoPP::Integer message(rng, 1, key.GetModulus() - 1);
    EXPECT_EQ(key.CalculateInverse(rng, key.ApplyFunction(message)), message);
}

} // namespace
