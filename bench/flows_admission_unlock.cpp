// Admission and unlock end to end against a virtual drive, as the password tool runs
// them (the mode check, the page reads and checks, the layout, the verifier, the secure
// session that opens the user unit, the operation-log event, the volume), with every
// wait taken out by a virtual clock and the drive served on a thread of its own.
//
// BM_AdmissionAndUnlock alternates one admission + unlock and one run of the crypto of
// one secured command alone (session_crypto.h: the host key pair, the six powers of the
// handshake, the AES block), each on the host thread's CPU clock, and reports per round:
//   host_ms               the host's own CPU time (the drive's work is on the drive thread)
//   drive_ms              the virtual drive's CPU time, for scale
//   session_crypto_ms     the secure session's unavoidable crypto alone
//   session_crypto_share  session_crypto_ms / host_ms: the part of the round that crypto takes
// It runs 7 repetitions of 10 rounds and shows their mean, median and spread; read the median.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "bench_drive_folder.h"
#include "drive_thread_bus.h"
#include "flows/library_drive_ops.h"
#include "flows/password/admission.h"
#include "flows/password/unlock.h"
#include "platform/fake/fake_services.h"
#include "session_crypto.h"
#include "thread_cpu.h"
#include "transport/command_layer.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

namespace {

namespace fs = std::filesystem;
using namespace kxra;

struct Ended { };

// A person who typed the password and reads nothing.
class QuietUi : public app::UiPort {
public:
    void showMessage(const app::UiMessage&) override { ++messages; }
    bool askYesNo(const app::UiMessage&) override { return false; }
    std::optional<std::string> askSaveFileName(const std::string&, const std::string&) override { return {}; }
    void setControlText(int id, const std::string& text) override
    {
        if (id == 1090)
            password = text;
    }
    void setControlVisible(int, bool) override { }
    void setControlEnabled(int, bool) override { }
    void setFocus(int) override { }
    std::string controlText(int id) override { return id == 1090 ? password : std::string {}; }
    void endProcess(int) override { throw Ended {}; }
    std::string password;
    int messages = 0;
};

class BenchDrive {
public:
    BenchDrive()
        : m_folder("kxra-bench-flows", "KXBENCH000000002")
        , m_services((m_folder.root() / "home").string())
    {
        m_bus = std::make_unique<vdrive::VirtualDeviceBus>(m_folder.bus());
        m_driveThread = std::make_unique<bench::DriveThreadBus>(*m_bus);
        m_platform = std::make_unique<platform::Platform>(m_services.platform(*m_driveThread));
        m_commands = std::make_unique<transport::CommandLayer>(*m_driveThread, m_services.clock);
        m_state.DriveFound = 1;
        m_state.Device = app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:KXBENCH000000002:1");
        app::setDevPathText(m_state.UserDevPath, "vbus:KXBENCH000000002:0");
        m_context = std::make_unique<drive::DriveContext>(
            drive::DriveContext { *m_commands, m_services.clock, m_state });
        m_ops = std::make_unique<flows::LibraryDriveOps>(*m_context, m_services.host);
        m_flowContext = std::make_unique<flows::FlowContext>(
            flows::FlowContext { *m_context, m_state, m_ui, *m_platform });
        m_flow = std::make_unique<flows::PasswordFlow>(flows::PasswordFlow { *m_flowContext, *m_ops });
    }
    ~BenchDrive()
    {
        m_flow.reset();
        m_flowContext.reset();
        m_ops.reset();
        m_context.reset();
        m_commands.reset();
        m_platform.reset();
        m_driveThread.reset();
    }

    // One start of the tool up to the opened user unit; false when anything failed.
    bool admitAndUnlock()
    {
        m_state.SessionReady = false;
        try {
            if (flows::StartupSequence(*m_flow).layout != flows::Layout::Unlock)
                return false;
            m_ui.password = "Secret-42";
            return flows::Unlock(*m_flow, false).outcome == flows::UnlockOutcome::Opened;
        } catch (const Ended&) {
            return false;
        }
    }
    void closeUserUnit() { m_ops->closePrivate(); }
    double driveCpuSeconds() { return m_driveThread->driveCpuSeconds(); }

private:
    bench::BenchDriveFolder m_folder; // first in, last out: everything below lives in it
    platform::FakeServices m_services;
    std::unique_ptr<vdrive::VirtualDeviceBus> m_bus;
    std::unique_ptr<bench::DriveThreadBus> m_driveThread;
    std::unique_ptr<platform::Platform> m_platform;
    std::unique_ptr<transport::CommandLayer> m_commands;
    app::ProgramState m_state;
    std::unique_ptr<drive::DriveContext> m_context;
    std::unique_ptr<flows::LibraryDriveOps> m_ops;
    QuietUi m_ui;
    std::unique_ptr<flows::FlowContext> m_flowContext;
    std::unique_ptr<flows::PasswordFlow> m_flow;
};

void BM_AdmissionAndUnlock(benchmark::State& state)
{
    BenchDrive drive;
    const bench::DriveKey key;
    double host = 0, driveSide = 0, crypto = 0;
    for (auto _ : state) {
        const double host0 = bench::threadCpuSeconds();
        const double drive0 = drive.driveCpuSeconds();
        const bool opened = drive.admitAndUnlock();
        host += bench::threadCpuSeconds() - host0;
        driveSide += drive.driveCpuSeconds() - drive0;
        if (!opened) {
            state.SkipWithError("admission or unlock failed");
            return;
        }
        state.PauseTiming();
        drive.closeUserUnit();
        const double crypto0 = bench::threadCpuSeconds();
        bench::secureCommandCrypto(key);
        crypto += bench::threadCpuSeconds() - crypto0;
        state.ResumeTiming();
    }
    const double rounds = static_cast<double>(state.iterations());
    if (rounds == 0)
        return;
    state.counters["host_ms"] = host / rounds * 1e3;
    state.counters["drive_ms"] = driveSide / rounds * 1e3;
    state.counters["session_crypto_ms"] = crypto / rounds * 1e3;
    state.counters["session_crypto_share"] = host > 0 ? crypto / host : 0;
}

void BM_SessionCryptoAlone(benchmark::State& state)
{
    const bench::DriveKey key;
    for (auto _ : state)
        bench::secureCommandCrypto(key);
}

} // namespace

BENCHMARK(BM_AdmissionAndUnlock)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(7);
BENCHMARK(BM_SessionCryptoAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
