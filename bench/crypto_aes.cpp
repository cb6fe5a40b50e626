// Our Rijndael (AesContext) against Crypto++'s AES: one 16-byte block with a fresh key, as a
// secured command does, and 4 KiB in each mode.

#include <benchmark/benchmark.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <array>
#include <vector>

#include "drive/aes_context.h"

namespace {

using kxra::drive::AesContext;

const std::array<std::uint8_t, 16> kKey { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
const std::array<std::uint8_t, 16> kIv {};

void oursOneBlockFreshKey(benchmark::State& state)
{
    std::array<std::uint8_t, 16> block {}, out {};
    for (auto _ : state) {
        AesContext aes(kKey);
        if (aes.MakeKey() != 0 || aes.Encrypt(16, block.data(), out.data()) != 0) {
            state.SkipWithError("AES refused the block");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

void cryptoppOneBlockFreshKey(benchmark::State& state)
{
    std::array<std::uint8_t, 16> block {}, out {};
    for (auto _ : state) {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(kKey.data(), kKey.size());
        aes.ProcessData(out.data(), block.data(), 16);
        benchmark::DoNotOptimize(out);
    }
}

void oursBulk(benchmark::State& state)
{
    const auto mode = static_cast<std::uint8_t>(state.range(0));
    std::vector<std::uint8_t> data(4096, 0x5A);
    AesContext aes(kKey, mode);
    if (aes.MakeKey() != 0) {
        state.SkipWithError("AES refused the key");
        return;
    }
    for (auto _ : state) {
        if (aes.Encrypt(data.size(), data.data(), data.data()) != 0) {
            state.SkipWithError("AES refused the data");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}

void cryptoppBulk(benchmark::State& state)
{
    std::vector<std::uint8_t> data(4096, 0x5A);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption ecb(kKey.data(), kKey.size());
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cbc(kKey.data(), kKey.size(), kIv.data());
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cfb(kKey.data(), kKey.size(), kIv.data());
    CryptoPP::StreamTransformation* modes[] = { &ecb, &cbc, &cfb };
    CryptoPP::StreamTransformation& cipher = *modes[state.range(0)];
    for (auto _ : state) {
        cipher.ProcessData(data.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}

BENCHMARK(oursOneBlockFreshKey);
BENCHMARK(cryptoppOneBlockFreshKey);
BENCHMARK(oursBulk)->ArgName("mode")->DenseRange(0, 2);
BENCHMARK(cryptoppBulk)->ArgName("mode")->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
