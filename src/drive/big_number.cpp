#include "drive/big_number.h"

#include <algorithm>
#include <cstring>

#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>

#include "platform/secure_memory.h"

namespace kxra::drive {

namespace {

// Crypto++ reads and writes most significant byte first.
CryptoPP::Integer decodeLittleEndian(const std::uint8_t* bytes)
{
    platform::WipedArray<kBigNumberSize> bigEndian;
    std::reverse_copy(bytes, bytes + kBigNumberSize, bigEndian.data());
    return CryptoPP::Integer(bigEndian.data(), kBigNumberSize, CryptoPP::Integer::UNSIGNED);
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
        // Decode before clearing out: out may be one of the inputs.
        const CryptoPP::Integer b = decodeLittleEndian(base);
        const CryptoPP::Integer e = decodeLittleEndian(exponent);
        const CryptoPP::Integer m = decodeLittleEndian(modulus);
        std::memset(out, 0, kBigNumberSize);
        if (m.IsZero())
            return ExpModArithmetic;
        const CryptoPP::Integer result = CryptoPP::ModularExponentiation(b, e, m);
        platform::WipedArray<kBigNumberSize> bigEndian;
        result.Encode(bigEndian.data(), kBigNumberSize, CryptoPP::Integer::UNSIGNED);
        std::reverse_copy(bigEndian.data(), bigEndian.data() + kBigNumberSize, out);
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
