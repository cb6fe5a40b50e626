#include "drive/big_number.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <gmp.h>

#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>

#include "platform/secure_memory.h"

namespace kxra::drive {

namespace {

constexpr std::size_t kLimbBytes = sizeof(mp_limb_t);
constexpr std::size_t kLimbs = kBigNumberSize / kLimbBytes;
static_assert(kBigNumberSize % kLimbBytes == 0 && GMP_NUMB_BITS == 8 * sizeof(mp_limb_t));

// A 64-byte number as GMP limbs (least significant first), wiped when it goes: the
// exponent may be a private key and the base a secret message.
class Limbs {
public:
    Limbs() = default;
    Limbs(const Limbs&) = delete;
    Limbs& operator=(const Limbs&) = delete;
    ~Limbs() { platform::secureWipe(m_limbs.data(), sizeof(m_limbs)); }

    void load(const std::uint8_t* bytes)
    {
        for (std::size_t i = 0; i < kLimbs; ++i) {
            mp_limb_t limb = 0;
            for (std::size_t k = kLimbBytes; k > 0; --k)
                limb = (limb << 8) | bytes[i * kLimbBytes + k - 1];
            m_limbs[i] = limb;
        }
    }
    void store(std::uint8_t* bytes) const
    {
        for (std::size_t i = 0; i < kLimbs; ++i)
            for (std::size_t k = 0; k < kLimbBytes; ++k)
                bytes[i * kLimbBytes + k] = static_cast<std::uint8_t>(m_limbs[i] >> (8 * k));
    }
    // The number of limbs up to the highest non-zero one (0 for zero).
    std::size_t significant() const
    {
        std::size_t n = kLimbs;
        while (n > 0 && m_limbs[n - 1] == 0)
            --n;
        return n;
    }
    mp_limb_t* data() { return m_limbs.data(); }
    const mp_limb_t* data() const { return m_limbs.data(); }
    mp_limb_t operator[](std::size_t i) const { return m_limbs[i]; }

private:
    std::array<mp_limb_t, kLimbs> m_limbs {};
};

unsigned bitLength(mp_limb_t limb)
{
    unsigned bits = 0;
    for (; limb != 0; limb >>= 1)
        ++bits;
    return bits;
}

// An odd modulus of modulusLimbs significant limbs, a non-zero base and a non-zero exponent:
// Montgomery arithmetic with GMP's side-channel-silent power. Its time and memory accesses
// follow the number of exponent bits it is told, never their values. A private exponent is
// told as the modulus's full limb width, so a key's time says nothing about its exponent;
// an exponent of one limb (65537, or any public exponent of 64 bits or less) is told by its
// own length, which is what keeps the public-key powers short.
void oddModulusPower(
    const Limbs& base, const Limbs& exponent, const Limbs& modulus, std::size_t modulusLimbs, Limbs& result)
{
    const std::size_t exponentLimbs = exponent.significant();
    const mp_bitcnt_t exponentBits = exponentLimbs == 1
        ? bitLength(exponent[0])
        : GMP_NUMB_BITS * static_cast<mp_bitcnt_t>(std::max(exponentLimbs, modulusLimbs));
    const auto n = static_cast<mp_size_t>(modulusLimbs);
    std::vector<mp_limb_t> scratch(
        static_cast<std::size_t>(mpn_sec_powm_itch(static_cast<mp_size_t>(kLimbs), exponentBits, n)));
    mpn_sec_powm(result.data(), base.data(), static_cast<mp_size_t>(kLimbs), exponent.data(), exponentBits,
        modulus.data(), n, scratch.data());
    // The scratch held the base's powers.
    platform::secureWipe(scratch.data(), scratch.size() * sizeof(mp_limb_t));
}

// Crypto++ reads and writes most significant byte first.
CryptoPP::Integer decodeLittleEndian(const std::uint8_t* bytes)
{
    platform::WipedArray<kBigNumberSize> bigEndian;
    std::reverse_copy(bytes, bytes + kBigNumberSize, bigEndian.data());
    return CryptoPP::Integer(bigEndian.data(), kBigNumberSize, CryptoPP::Integer::UNSIGNED);
}

// An even modulus has no Montgomery form; no key of ours has one, so nothing secret takes
// this slower way.
void evenModulusPower(const CryptoPP::Integer& base, const CryptoPP::Integer& exponent,
    const CryptoPP::Integer& modulus, std::uint8_t* out)
{
    const CryptoPP::Integer result = CryptoPP::ModularExponentiation(base, exponent, modulus);
    platform::WipedArray<kBigNumberSize> bigEndian;
    result.Encode(bigEndian.data(), kBigNumberSize, CryptoPP::Integer::UNSIGNED);
    std::reverse_copy(bigEndian.data(), bigEndian.data() + kBigNumberSize, out);
}

} // namespace

int EXP_MOD_REV(const std::uint8_t* base, const std::uint8_t* exponent, const std::uint8_t* modulus,
    std::uint8_t* out, bool driveFound)
{
    if (base == nullptr || exponent == nullptr || modulus == nullptr || out == nullptr)
        return ExpModNullBuffer;
    if (!driveFound)
        return ExpModNoDrive;
    try {
        // Read before clearing out: out may be one of the inputs.
        Limbs b, e, m;
        b.load(base);
        e.load(exponent);
        m.load(modulus);
        if ((m[0] & 1) == 0) {
            const CryptoPP::Integer cb = decodeLittleEndian(base);
            const CryptoPP::Integer ce = decodeLittleEndian(exponent);
            const CryptoPP::Integer cm = decodeLittleEndian(modulus);
            std::memset(out, 0, kBigNumberSize);
            if (m.significant() == 0)
                return ExpModArithmetic;
            evenModulusPower(cb, ce, cm, out);
            return ExpModOk;
        }
        std::memset(out, 0, kBigNumberSize);
        const std::size_t modulusLimbs = m.significant();
        Limbs result;
        if (modulusLimbs == 1 && m[0] == 1) {
            // Everything is 0 modulo 1.
        } else if (e.significant() == 0) {
            result.data()[0] = 1; // b^0 = 1, below any modulus above 1
        } else if (b.significant() != 0) {
            oddModulusPower(b, e, m, modulusLimbs, result);
        } // else 0^e = 0
        result.store(out);
        return ExpModOk;
    } catch (...) {
        std::memset(out, 0, kBigNumberSize);
        return ExpModArithmetic;
    }
}

int EXP_MOD_REV(const BigNumber& base, const BigNumber& exponent, const BigNumber& modulus, BigNumber& out,
    bool driveFound)
{
    return EXP_MOD_REV(base.data(), exponent.data(), modulus.data(), out.data(), driveFound);
}

bool clampBelow(
    std::span<std::uint8_t, kBigNumberSize> value, std::span<const std::uint8_t, kBigNumberSize> modulus)
{
    std::size_t top = kBigNumberSize;
    while (top > 0 && modulus[top - 1] == 0)
        --top;
    if (top == 0)
        return false;
    for (std::size_t i = top; i < kBigNumberSize; ++i)
        value[i] = 0;
    value[top - 1] = static_cast<std::uint8_t>(modulus[top - 1] - 1);
    return true;
}

int compareLittleEndian(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = length; i > 0; --i) {
        const std::uint8_t x = i - 1 < a.size() ? a[i - 1] : 0;
        const std::uint8_t y = i - 1 < b.size() ? b[i - 1] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace kxra::drive
