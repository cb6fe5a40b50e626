#include "vdrive/drive_crypto.h"

#include <cryptopp/aes.h>
#include <cryptopp/integer.h>
#include <cryptopp/modes.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <algorithm>

namespace kxra::vdrive {

namespace {

CryptoPP::Integer fromLe(const Big& v)
{
    Big be = v;
    std::reverse(be.begin(), be.end());
    return CryptoPP::Integer(be.data(), be.size());
}

bool toLe(const CryptoPP::Integer& v, Big& out)
{
    if (v.IsNegative() || v.MinEncodedSize() > 64)
        return false;
    v.Encode(out.data(), out.size());
    std::reverse(out.begin(), out.end());
    return true;
}

std::string hexOf(const CryptoPP::Integer& v)
{
    std::string out;
    std::size_t len = v.MinEncodedSize();
    std::string bytes(len, '\0');
    v.Encode(reinterpret_cast<CryptoPP::byte*>(bytes.data()), len);
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "00" : out;
}

bool hexToInteger(const std::string& hex, CryptoPP::Integer& out)
{
    if (hex.empty() || hex.size() > 256)
        return false;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    out = CryptoPP::Integer(("0x" + hex).c_str());
    return true;
}

} // namespace

RsaTriple generateRsa512()
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::InvertibleRSAFunction key;
    key.Initialize(rng, 512, CryptoPP::Integer(65537));
    return { hexOf(key.GetModulus()), hexOf(key.GetPublicExponent()), hexOf(key.GetPrivateExponent()) };
}

bool modExp(const Big& base, const Big& exponent, const Big& modulus, Big& out)
{
    out.fill(0);
    try {
        CryptoPP::Integer m = fromLe(modulus);
        if (m.IsZero())
            return false;
        return toLe(a_exp_b_mod_c(fromLe(base), fromLe(exponent), m), out);
    } catch (...) {
        return false;
    }
}

bool modExpHex(const Big& base, const std::string& exponentHex, const std::string& modulusHex, Big& out)
{
    out.fill(0);
    try {
        CryptoPP::Integer e, m;
        if (!hexToInteger(exponentHex, e) || !hexToInteger(modulusHex, m) || m.IsZero())
            return false;
        return toLe(a_exp_b_mod_c(fromLe(base), e, m), out);
    } catch (...) {
        return false;
    }
}

bool hexToBig(const std::string& hex, Big& out)
{
    CryptoPP::Integer v;
    if (!hexToInteger(hex, v))
        return false;
    return toLe(v, out);
}

bool clampBelow(Big& value, const Big& modulus)
{
    for (int i = 63; i >= 0; --i) {
        if (modulus[i] == 0) {
            value[i] = 0;
            continue;
        }
        value[i] = static_cast<std::uint8_t>(modulus[i] - 1);
        return true;
    }
    return false;
}

bool lessThan(const Big& a, const Big& b)
{
    for (int i = 63; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

void randomBytes(std::span<std::uint8_t> out)
{
    CryptoPP::AutoSeededRandomPool rng;
    rng.GenerateBlock(out.data(), out.size());
}

bool aesEcbDecrypt(
    const std::array<std::uint8_t, 16>& key, std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    if (in.size() % 16 != 0 || out.size() < in.size())
        return false;
    try {
        CryptoPP::AES::Decryption aes(key.data(), key.size());
        for (std::size_t i = 0; i < in.size(); i += 16)
            aes.ProcessBlock(in.data() + i, out.data() + i);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kxra::vdrive
