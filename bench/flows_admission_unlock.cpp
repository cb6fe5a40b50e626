// Admission and unlock end to end against a virtual drive, as the password tool runs
// them (the mode check, the page reads and checks, the layout, the verifier, the secure
// session that opens the user unit, the operation-log event, the volume), with every
// wait taken out by a virtual clock. Beside it the crypto of one secure session alone
// (the host key pair and the six exponentiations of the handshake): the counter
// "session_crypto_share" is the part of one admission + unlock that this crypto takes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "drive/big_number.h"
#include "drive/rsa_key_maker.h"
#include "drive/secure_random.h"
#include "flows/admission.h"
#include "flows/library_drive_ops.h"
#include "flows/unlock.h"
#include "platform/fake/fake_services.h"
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
        : m_root(fs::temp_directory_path() / ("kxra-bench-flows-" + std::to_string(::getpid())))
        , m_services((m_root / "home").string())
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "bus");
        vdrive::CreateOptions options;
        options.serial = "KXBENCH000000002";
        options.initialPassword.emplace("Secret-42");
        options.firstUseChange = false;
        std::string error;
        const vdrive::DrivePaths paths { m_root / "drive" };
        if (!vdrive::createDrive(paths.dir, options, &error)
            || !vdrive::plugDrive(paths, m_root / "bus", false, &error))
            throw std::runtime_error(error);
        m_bus = std::make_unique<vdrive::VirtualDeviceBus>(m_root / "bus");
        m_platform = std::make_unique<platform::Platform>(m_services.platform(*m_bus));
        m_commands = std::make_unique<transport::CommandLayer>(*m_bus, m_services.clock);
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
        std::error_code ec;
        fs::remove_all(m_root, ec);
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

private:
    fs::path m_root;
    platform::FakeServices m_services;
    std::unique_ptr<vdrive::VirtualDeviceBus> m_bus;
    std::unique_ptr<platform::Platform> m_platform;
    std::unique_ptr<transport::CommandLayer> m_commands;
    app::ProgramState m_state;
    std::unique_ptr<drive::DriveContext> m_context;
    std::unique_ptr<flows::LibraryDriveOps> m_ops;
    QuietUi m_ui;
    std::unique_ptr<flows::FlowContext> m_flowContext;
    std::unique_ptr<flows::PasswordFlow> m_flow;
};

// The host's crypto in one secure session: its key pair and the six exponentiations.
void sessionCrypto(const drive::BigNumber& driveN, const drive::BigNumber& driveE)
{
    drive::BigNumber n {}, e {}, c {}, m {};
    platform::WipedArray<64> d, value;
    if (drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true) != 0)
        return;
    drive::secureRandomBytes(value.bytes());
    drive::clampBelow(value.bytes(), n);
    drive::EXP_MOD_REV(value.bytes(), e, n, c, true);
    drive::EXP_MOD_REV(c, d.bytes(), n, m, true);
    drive::EXP_MOD_REV(c, driveE, driveN, m, true);
    drive::EXP_MOD_REV(c, d.bytes(), n, m, true);
    drive::EXP_MOD_REV(value.bytes(), driveE, driveN, m, true);
    drive::EXP_MOD_REV(c, d.bytes(), n, m, true);
    benchmark::DoNotOptimize(m);
}

double sessionCryptoSeconds(int rounds)
{
    drive::BigNumber n {}, e {};
    platform::WipedArray<64> d;
    drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        sessionCrypto(n, e);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_AdmissionAndUnlock(benchmark::State& state)
{
    BenchDrive drive;
    double measured = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool opened = drive.admitAndUnlock();
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!opened) {
            state.SkipWithError("admission or unlock failed");
            return;
        }
        state.PauseTiming();
        drive.closeUserUnit();
        state.ResumeTiming();
    }
    if (state.iterations() == 0)
        return;
    // One secure session opens the user unit: its crypto against one round.
    const double perRound = measured / static_cast<double>(state.iterations());
    state.counters["session_crypto_share"] = sessionCryptoSeconds(20) / perRound;
}

void BM_SessionCryptoAlone(benchmark::State& state)
{
    drive::BigNumber n {}, e {};
    platform::WipedArray<64> d;
    drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true);
    for (auto _ : state)
        sessionCrypto(n, e);
}

} // namespace

BENCHMARK(BM_AdmissionAndUnlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionCryptoAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
