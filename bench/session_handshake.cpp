// One secured command against a virtual drive (a fresh host key, the key handshake, one
// encrypted block, NTU_Open, the close), against the crypto it cannot avoid: MakeVerifyRSAKey
// and the six modular exponentiations of the handshake alone. The command's counter
// "x_crypto" is its time as a multiple of the crypto's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/program_state.h"
#include "drive/big_number.h"
#include "drive/drive_context.h"
#include "drive/rsa_key_maker.h"
#include "drive/secure_random.h"
#include "drive/secured_commands.h"
#include "platform/fake/fake_clock.h"
#include "platform/secure_memory.h"
#include "transport/command_layer.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

namespace {

namespace fs = std::filesystem;
using namespace kxra;

// The host's share of one handshake: a key pair, then the exponentiations with the drive's
// key (public exponent) and the host's key (private exponent), three each.
void handshakeCrypto(const drive::BigNumber& driveN, const drive::BigNumber& driveE)
{
    drive::BigNumber n {}, e {}, c {}, m {};
    platform::WipedArray<64> d, value;
    if (drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true) != 0)
        return;
    drive::secureRandomBytes(value.bytes());
    drive::clampBelow(value.bytes(), n);
    drive::EXP_MOD_REV(value.bytes(), e, n, c, true); // self-check
    drive::EXP_MOD_REV(c, d.bytes(), n, m, true);
    drive::EXP_MOD_REV(c, driveE, driveN, m, true); // the proof
    drive::EXP_MOD_REV(c, d.bytes(), n, m, true); // the answer
    drive::EXP_MOD_REV(value.bytes(), driveE, driveN, m, true); // the key share
    drive::EXP_MOD_REV(c, d.bytes(), n, m, true); // the drive's key share
    benchmark::DoNotOptimize(m);
}

struct DriveKey {
    drive::BigNumber n {}, e {};
    DriveKey()
    {
        platform::WipedArray<64> d;
        drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true);
    }
};

double cryptoSeconds(const DriveKey& key, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        handshakeCrypto(key.n, key.e);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_HandshakeCryptoAlone(benchmark::State& state)
{
    DriveKey key;
    for (auto _ : state)
        handshakeCrypto(key.n, key.e);
}

// A virtual drive guarded by a password, on its own bus, with the library above it.
class BenchDrive {
public:
    BenchDrive()
    {
        m_root = fs::temp_directory_path() / ("kxra-bench-session-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "bus");
        vdrive::CreateOptions options;
        options.serial = "KXBENCH000000001";
        options.initialPassword = std::string("Secret-42");
        std::string error;
        const vdrive::DrivePaths paths { m_root / "drive" };
        m_ok = vdrive::createDrive(paths.dir, options, &error)
            && vdrive::plugDrive(paths, m_root / "bus", false, &error);
        m_bus = std::make_unique<vdrive::VirtualDeviceBus>(m_root / "bus");
        m_commands = std::make_unique<transport::CommandLayer>(*m_bus, m_clock);
        m_state.DriveFound = 1;
        m_context
            = std::make_unique<drive::DriveContext>(drive::DriveContext { *m_commands, m_clock, m_state });
        m_ref = app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:KXBENCH000000001:1");
    }
    ~BenchDrive()
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    bool ok() const { return m_ok; }
    int openArea0()
    {
        std::array<std::uint8_t, 16> pw { 'S', 'e', 'c', 'r', 'e', 't', '-', '4', '2' };
        return drive::SecuredOpenPrivateArea(*m_context, m_ref, 0, pw);
    }

private:
    fs::path m_root;
    bool m_ok = false;
    platform::FakeClock m_clock;
    std::unique_ptr<vdrive::VirtualDeviceBus> m_bus;
    std::unique_ptr<transport::CommandLayer> m_commands;
    app::ProgramState m_state;
    std::unique_ptr<drive::DriveContext> m_context;
    app::DeviceRef m_ref;
};

void BM_SecuredOpenPrivateArea(benchmark::State& state)
{
    BenchDrive drive;
    if (!drive.ok()) {
        state.SkipWithError("virtual drive not created");
        return;
    }
    DriveKey key;
    const double crypto = cryptoSeconds(key, 20);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (drive.openArea0() != 0) {
            state.SkipWithError("the secured command failed");
            break;
        }
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_crypto"] = crypto > 0 ? each / crypto : 0;
}

BENCHMARK(BM_HandshakeCryptoAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecuredOpenPrivateArea)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
