// EXP_MOD_REV against Crypto++'s general power on random operands of every shape the
// arithmetic treats differently: full and short odd moduli, even moduli, the modulus 1,
// bases above the modulus, zero bases and exponents, one-limb and full-width exponents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <string_view>

#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>

#include "drive/big_number.h"
#include "test_hex.h"

namespace kxra::drive {
namespace {

enum class Modulus { OddFull, OddShort, OddOneLimb, Even, One };
enum class Base { Random, Zero, One, AboveModulus, ModulusItself };
enum class Exponent { Random512, OneLimb, Zero, One, Two, Public65537 };

struct Case {
    const char* name;
    Modulus modulus;
    Base base;
    Exponent exponent;
};

// Random bytes in [0, length), zero above.
BigNumber randomNumber(std::mt19937_64& random, std::size_t length)
{
    BigNumber value {};
    for (std::size_t i = 0; i < length; ++i)
        value[i] = static_cast<std::uint8_t>(random());
    return value;
}

BigNumber makeModulus(std::mt19937_64& random, Modulus shape)
{
    BigNumber m {};
    switch (shape) {
    case Modulus::OddFull:
        m = randomNumber(random, kBigNumberSize);
        m[63] |= 0x80;
        m[0] |= 1;
        break;
    case Modulus::OddShort: // 17..47 bytes: limbs above the top one are zero
        m = randomNumber(random, 17 + random() % 31);
        m[0] |= 1;
        break;
    case Modulus::OddOneLimb:
        m = randomNumber(random, 1 + random() % 8);
        m[0] |= 1;
        if (m == BigNumber { 1 })
            m[0] = 3;
        break;
    case Modulus::Even:
        m = randomNumber(random, 1 + random() % kBigNumberSize);
        m[0] &= 0xFE;
        m[0] |= 0x02;
        break;
    case Modulus::One:
        m[0] = 1;
        break;
    }
    return m;
}

BigNumber makeBase(std::mt19937_64& random, Base shape, const BigNumber& modulus)
{
    switch (shape) {
    case Base::Random:
        return randomNumber(random, kBigNumberSize);
    case Base::Zero:
        return {};
    case Base::One:
        return BigNumber { 1 };
    case Base::AboveModulus: {
        BigNumber b = randomNumber(random, kBigNumberSize);
        b[63] |= 0x80;
        if (compareLittleEndian(b, modulus) <= 0)
            b.fill(0xFF);
        return b;
    }
    case Base::ModulusItself:
        return modulus;
    }
    return {};
}

BigNumber makeExponent(std::mt19937_64& random, Exponent shape)
{
    switch (shape) {
    case Exponent::Random512:
        return randomNumber(random, kBigNumberSize);
    case Exponent::OneLimb:
        return randomNumber(random, 1 + random() % 8);
    case Exponent::Zero:
        return {};
    case Exponent::One:
        return BigNumber { 1 };
    case Exponent::Two:
        return BigNumber { 2 };
    case Exponent::Public65537:
        return BigNumber { 0x01, 0x00, 0x01 };
    }
    return {};
}

CryptoPP::Integer toInteger(const BigNumber& value)
{
    return CryptoPP::Integer(
        value.data(), value.size(), CryptoPP::Integer::UNSIGNED, CryptoPP::LITTLE_ENDIAN_ORDER);
}

BigNumber reference(const BigNumber& base, const BigNumber& exponent, const BigNumber& modulus)
{
    const CryptoPP::Integer r
        = CryptoPP::ModularExponentiation(toInteger(base), toInteger(exponent), toInteger(modulus));
    BigNumber out {};
    r.Encode(out.data(), out.size(), CryptoPP::Integer::UNSIGNED);
    std::reverse(out.begin(), out.end());
    return out;
}

class ExpModRevCrossCheck : public testing::TestWithParam<Case> { };

TEST_P(ExpModRevCrossCheck, AgreesWithCryptoPP)
{
    const Case& c = GetParam();
    std::mt19937_64 random(std::hash<std::string_view> {}(c.name));
    for (int draw = 0; draw < 40; ++draw) {
        const BigNumber modulus = makeModulus(random, c.modulus);
        const BigNumber base = makeBase(random, c.base, modulus);
        const BigNumber exponent = makeExponent(random, c.exponent);
        BigNumber out;
        out.fill(0xCC);
        ASSERT_EQ(EXP_MOD_REV(base, exponent, modulus, out, true), ExpModOk);
        ASSERT_EQ(out, reference(base, exponent, modulus))
            << "base " << test::toHex(base.data(), base.size()) << "\nexponent "
            << test::toHex(exponent.data(), exponent.size()) << "\nmodulus "
            << test::toHex(modulus.data(), modulus.size());
    }
}

const Case kCases[] = {
    { "full odd modulus, 512-bit exponent", Modulus::OddFull, Base::Random, Exponent::Random512 },
    { "full odd modulus, one-limb exponent", Modulus::OddFull, Base::Random, Exponent::OneLimb },
    { "full odd modulus, 65537", Modulus::OddFull, Base::Random, Exponent::Public65537 },
    { "full odd modulus, exponent one", Modulus::OddFull, Base::AboveModulus, Exponent::One },
    { "full odd modulus, exponent two", Modulus::OddFull, Base::Random, Exponent::Two },
    { "full odd modulus, exponent zero", Modulus::OddFull, Base::Random, Exponent::Zero },
    { "full odd modulus, base zero", Modulus::OddFull, Base::Zero, Exponent::Random512 },
    { "full odd modulus, base zero to the zero", Modulus::OddFull, Base::Zero, Exponent::Zero },
    { "full odd modulus, base one", Modulus::OddFull, Base::One, Exponent::Random512 },
    { "full odd modulus, base is the modulus", Modulus::OddFull, Base::ModulusItself, Exponent::Random512 },
    { "short odd modulus, base above it", Modulus::OddShort, Base::AboveModulus, Exponent::Random512 },
    { "short odd modulus, one-limb exponent", Modulus::OddShort, Base::Random, Exponent::OneLimb },
    { "one-limb odd modulus", Modulus::OddOneLimb, Base::Random, Exponent::Random512 },
    { "one-limb odd modulus, one-limb exponent", Modulus::OddOneLimb, Base::Random, Exponent::OneLimb },
    { "even modulus", Modulus::Even, Base::Random, Exponent::Random512 },
    { "even modulus, exponent zero", Modulus::Even, Base::Random, Exponent::Zero },
    { "modulus one", Modulus::One, Base::Random, Exponent::Random512 },
    { "modulus one, exponent zero", Modulus::One, Base::Random, Exponent::Zero },
};

INSTANTIATE_TEST_SUITE_P(
    Shapes, ExpModRevCrossCheck, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != 0; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
} // namespace kxra::drive
