// EXP_MOD_REV against OpenSSL's BN_mod_exp on the same 512-bit operands: a public-exponent
// power (65537) and a private-exponent power (512 bits), as the key handshake does them.
// The peer does the same work: the power plus the conversion back to 64 bytes.
//
// expModRev / opensslModExp: each alone. ratio: both in alternating batches on the same
// thread, timed with the thread's CPU clock; its counter "x_openssl" is our CPU time as a
// multiple of OpenSSL's (the goal is at most 1.2); 9 repetitions, read the median.

#include <benchmark/benchmark.h>

#include <openssl/bn.h>

#include <random>

#include "drive/big_number.h"
#include "thread_cpu.h"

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

const BigNumber& exponentOf(bool fullExponent)
{
    return fullExponent ? operands().fullExponent : operands().shortExponent;
}

// EXP_MOD_REV on the operands.
class Ours {
public:
    explicit Ours(bool fullExponent)
        : m_exponent(exponentOf(fullExponent))
    {
    }
    void run()
    {
        const Operands& o = operands();
        benchmark::DoNotOptimize(kxra::drive::EXP_MOD_REV(o.base, m_exponent, o.modulus, m_out, true));
        benchmark::ClobberMemory();
    }
    const BigNumber& out() const { return m_out; }

private:
    const BigNumber& m_exponent;
    BigNumber m_out {};
};

// BN_mod_exp on the same operands, the numbers converted once beforehand.
class Peer {
public:
    explicit Peer(bool fullExponent)
    {
        const Operands& o = operands();
        const BigNumber& e = exponentOf(fullExponent);
        m_base = BN_lebin2bn(o.base.data(), static_cast<int>(o.base.size()), nullptr);
        m_exponent = BN_lebin2bn(e.data(), static_cast<int>(e.size()), nullptr);
        m_modulus = BN_lebin2bn(o.modulus.data(), static_cast<int>(o.modulus.size()), nullptr);
        m_result = BN_new();
        m_ctx = BN_CTX_new();
    }
    ~Peer()
    {
        BN_CTX_free(m_ctx);
        BN_free(m_result);
        BN_free(m_modulus);
        BN_free(m_exponent);
        BN_free(m_base);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    void run()
    {
        BN_mod_exp(m_result, m_base, m_exponent, m_modulus, m_ctx);
        BN_bn2lebinpad(m_result, m_out.data(), static_cast<int>(m_out.size()));
        benchmark::ClobberMemory();
    }
    const BigNumber& out() const { return m_out; }

private:
    BIGNUM* m_base = nullptr;
    BIGNUM* m_exponent = nullptr;
    BIGNUM* m_modulus = nullptr;
    BIGNUM* m_result = nullptr;
    BN_CTX* m_ctx = nullptr;
    BigNumber m_out {};
};

// Both sides must compute the same number, or the comparison means nothing.
bool agree(bool fullExponent)
{
    Ours ours(fullExponent);
    Peer peer(fullExponent);
    ours.run();
    peer.run();
    return ours.out() == peer.out();
}

void expModRev(benchmark::State& state, bool fullExponent)
{
    Ours ours(fullExponent);
    for (auto _ : state)
        ours.run();
}

void opensslModExp(benchmark::State& state, bool fullExponent)
{
    if (!agree(fullExponent)) {
        state.SkipWithError("EXP_MOD_REV and BN_mod_exp disagree");
        return;
    }
    Peer peer(fullExponent);
    for (auto _ : state)
        peer.run();
}

// One iteration: a batch of ours, then a batch of the peer's, each on the thread CPU clock.
void ratio(benchmark::State& state, bool fullExponent)
{
    if (!agree(fullExponent)) {
        state.SkipWithError("EXP_MOD_REV and BN_mod_exp disagree");
        return;
    }
    constexpr int kBatch = 16;
    Ours ours(fullExponent);
    Peer peer(fullExponent);
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        const double start = kxra::bench::threadCpuSeconds();
        for (int i = 0; i < kBatch; ++i)
            ours.run();
        const double middle = kxra::bench::threadCpuSeconds();
        for (int i = 0; i < kBatch; ++i)
            peer.run();
        const double end = kxra::bench::threadCpuSeconds();
        oursSeconds += middle - start;
        peerSeconds += end - middle;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ours_us"] = oursSeconds / calls * 1e6;
    state.counters["openssl_us"] = peerSeconds / calls * 1e6;
    state.counters["x_openssl"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
}

BENCHMARK_CAPTURE(expModRev, public_exponent_65537, false);
BENCHMARK_CAPTURE(opensslModExp, public_exponent_65537, false);
BENCHMARK_CAPTURE(expModRev, private_exponent_512bit, true);
BENCHMARK_CAPTURE(opensslModExp, private_exponent_512bit, true);
BENCHMARK_CAPTURE(ratio, public_exponent_65537, false)->MeasureProcessCPUTime()->Repetitions(9);
BENCHMARK_CAPTURE(ratio, private_exponent_512bit, true)->MeasureProcessCPUTime()->Repetitions(9);

} // namespace

BENCHMARK_MAIN();
