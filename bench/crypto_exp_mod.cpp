// EXP_MOD_REV (Crypto++ underneath, plus the byte reversal) against OpenSSL's BN_mod_exp on
// the same 512-bit operands: a public-exponent and a private-exponent power, as the key
// handshake does them.

#include <benchmark/benchmark.h>

#include <openssl/bn.h>

#include <algorithm>
#include <random>

#include "drive/big_number.h"

namespace {

using kxra::drive::BigNumber;

struct Operands {
    BigNumber base {};
    BigNumber shortExponent {};
    BigNumber fullExponent {};
    BigNumber modulus {};
};

const Operands& operands()
{
    static const Operands ops = [] {
        Operands o;
        std::mt19937_64 random(512);
        for (std::size_t i = 0; i < kxra::drive::kBigNumberSize; ++i) {
            o.base[i] = static_cast<std::uint8_t>(random());
            o.fullExponent[i] = static_cast<std::uint8_t>(random());
            o.modulus[i] = static_cast<std::uint8_t>(random());
        }
        o.modulus[0] |= 1; // odd, as an RSA modulus
        o.modulus[63] |= 0x80; // full 512 bits
        o.base[63] &= 0x7F;
        o.shortExponent[0] = 0x01; // 65537
        o.shortExponent[2] = 0x01;
        return o;
    }();
    return ops;
}

BIGNUM* toBn(const BigNumber& value)
{
    return BN_lebin2bn(value.data(), static_cast<int>(value.size()), nullptr);
}

void expModRev(benchmark::State& state, bool fullExponent)
{
    const Operands& o = operands();
    const BigNumber& exponent = fullExponent ? o.fullExponent : o.shortExponent;
    BigNumber out {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxra::drive::EXP_MOD_REV(o.base, exponent, o.modulus, out, true));
        benchmark::ClobberMemory();
    }
}

void opensslModExp(benchmark::State& state, bool fullExponent)
{
    const Operands& o = operands();
    BIGNUM* base = toBn(o.base);
    BIGNUM* exponent = toBn(fullExponent ? o.fullExponent : o.shortExponent);
    BIGNUM* modulus = toBn(o.modulus);
    BIGNUM* result = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BigNumber out {};
    for (auto _ : state) {
        // Same work as EXP_MOD_REV: the power plus the conversion back to 64 bytes.
        BN_mod_exp(result, base, exponent, modulus, ctx);
        BN_bn2lebinpad(result, out.data(), static_cast<int>(out.size()));
        benchmark::ClobberMemory();
    }
    // Both sides must compute the same number, or the comparison means nothing.
    BigNumber ours {};
    kxra::drive::EXP_MOD_REV(o.base, fullExponent ? o.fullExponent : o.shortExponent, o.modulus, ours, true);
    if (ours != out)
        state.SkipWithError("EXP_MOD_REV and BN_mod_exp disagree");
    BN_CTX_free(ctx);
    BN_free(result);
    BN_free(modulus);
    BN_free(exponent);
    BN_free(base);
}

BENCHMARK_CAPTURE(expModRev, public_exponent_65537, false);
BENCHMARK_CAPTURE(opensslModExp, public_exponent_65537, false);
BENCHMARK_CAPTURE(expModRev, private_exponent_512bit, true);
BENCHMARK_CAPTURE(opensslModExp, private_exponent_512bit, true);

} // namespace

BENCHMARK_MAIN();
