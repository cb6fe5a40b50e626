// MakeVerifyRSAKey (512-bit key, validation at level 3, self-test) against its parts: Crypto++
// generation alone, and OpenSSL generating a 512-bit key.

#include <benchmark/benchmark.h>

#include <cryptopp/des.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "drive/rsa_key_maker.h"
#include "platform/secure_memory.h"

namespace {

void makeVerifyRsaKey(benchmark::State& state)
{
    kxra::drive::BigNumber n {}, e {};
    kxra::platform::WipedArray<64> d;
    for (auto _ : state) {
        if (kxra::drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true) != 0)
            state.SkipWithError("MakeVerifyRSAKey failed");
    }
}

void cryptoppGenerateOnly(benchmark::State& state)
{
    CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> rng;
    for (auto _ : state) {
        CryptoPP::InvertibleRSAFunction key;
        key.GenerateRandom(rng, kxra::drive::RsaKeyParameters(512, 512, CryptoPP::Integer(65537L)));
        benchmark::DoNotOptimize(key.GetModulus().BitCount());
    }
}

void cryptoppValidateLevel3(benchmark::State& state)
{
    CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> rng;
    CryptoPP::InvertibleRSAFunction key;
    key.GenerateRandom(rng, kxra::drive::RsaKeyParameters(512, 512, CryptoPP::Integer(65537L)));
    for (auto _ : state)
        benchmark::DoNotOptimize(key.Validate(rng, 3));
}

void opensslGenerate512(benchmark::State& state)
{
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
        EVP_PKEY* key = nullptr;
        if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) <= 0
            || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 512) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0)
            state.SkipWithError("OpenSSL refused a 512-bit key");
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(ctx);
    }
}

BENCHMARK(makeVerifyRsaKey)->Unit(benchmark::kMillisecond);
BENCHMARK(cryptoppGenerateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(cryptoppValidateLevel3)->Unit(benchmark::kMillisecond);
BENCHMARK(opensslGenerate512)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
