// One secured command (SecuredOpenPrivateArea: a fresh host key, the key handshake, one
// encrypted block, NTU_Open, the close) against a virtual drive served on a thread of its
// own, beside the crypto the host cannot avoid in it (session_crypto.h).
//
// BM_SecuredOpenPrivateArea alternates one command and one run of that crypto alone, each
// on the host thread's CPU clock, and reports per command:
//   host_ms        the host's own CPU time (the drive's work is on the drive thread)
//   drive_ms       the virtual drive's CPU time, for scale
//   crypto_ms      the unavoidable crypto alone
//   host_x_crypto  host_ms / crypto_ms (the goal is at most 1.5)
// It runs 7 repetitions of 20 commands and shows their mean, median and spread; read the median.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/program_state.h"
#include "drive/drive_context.h"
#include "drive/secured_commands.h"
#include "drive_thread_bus.h"
#include "platform/fake/fake_clock.h"
#include "session_crypto.h"
#include "thread_cpu.h"
#include "transport/command_layer.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

namespace {

namespace fs = std::filesystem;
using namespace kxra;

void BM_HandshakeCryptoAlone(benchmark::State& state)
{
    const bench::DriveKey key;
    for (auto _ : state)
        bench::secureCommandCrypto(key);
}

// A virtual drive guarded by a password, on its own bus and thread, the library above it.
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
        m_driveThread = std::make_unique<bench::DriveThreadBus>(*m_bus);
        m_commands = std::make_unique<transport::CommandLayer>(*m_driveThread, m_clock);
        m_state.DriveFound = 1;
        m_context
            = std::make_unique<drive::DriveContext>(drive::DriveContext { *m_commands, m_clock, m_state });
        m_ref = app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:KXBENCH000000001:1");
    }
    ~BenchDrive()
    {
        m_context.reset();
        m_commands.reset();
        m_driveThread.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    bool ok() const { return m_ok; }
    int openArea0()
    {
        std::array<std::uint8_t, 16> pw { 'S', 'e', 'c', 'r', 'e', 't', '-', '4', '2' };
        return drive::SecuredOpenPrivateArea(*m_context, m_ref, 0, pw);
    }
    double driveCpuSeconds() { return m_driveThread->driveCpuSeconds(); }

private:
    fs::path m_root;
    bool m_ok = false;
    platform::FakeClock m_clock;
    std::unique_ptr<vdrive::VirtualDeviceBus> m_bus;
    std::unique_ptr<bench::DriveThreadBus> m_driveThread;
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
    const bench::DriveKey key;
    double host = 0, driveSide = 0, crypto = 0;
    for (auto _ : state) {
        const double host0 = bench::threadCpuSeconds();
        const double drive0 = drive.driveCpuSeconds();
        const int result = drive.openArea0();
        host += bench::threadCpuSeconds() - host0;
        driveSide += drive.driveCpuSeconds() - drive0;
        if (result != 0) {
            state.SkipWithError("the secured command failed");
            return;
        }
        state.PauseTiming();
        const double crypto0 = bench::threadCpuSeconds();
        bench::secureCommandCrypto(key);
        crypto += bench::threadCpuSeconds() - crypto0;
        state.ResumeTiming();
    }
    const double commands = static_cast<double>(state.iterations());
    if (commands == 0)
        return;
    state.counters["host_ms"] = host / commands * 1e3;
    state.counters["drive_ms"] = driveSide / commands * 1e3;
    state.counters["crypto_ms"] = crypto / commands * 1e3;
    state.counters["host_x_crypto"] = crypto > 0 ? host / crypto : 0;
}

BENCHMARK(BM_HandshakeCryptoAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecuredOpenPrivateArea)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(7);

} // namespace

BENCHMARK_MAIN();
