// The monitor of an open user unit against a private bus where dbusmock plays
// systemd-logind (python3-dbusmock, a private dbus-daemon):
//  - BM_LockSignalToAreaClosed: from the session's Lock signal to the area closed by
//    the monitor (antivirus waits taken out by a virtual clock; the flush is real);
//  - BM_CloseUserAreaAlone, the peer: the same closing path called directly, so the
//    difference of the two medians is what the signal path adds;
//  - BM_IdleMonitor: `kxra unlock --watch` left alone for KXRA_IDLE_SECONDS (60):
//    context switches of all its threads (its wake-ups) and its resident memory.

#include <benchmark/benchmark.h>

#include "bench_drive_folder.h"
#include "process_stats.h"

#include "flows/library_drive_ops.h"
#include "flows/monitor/unit_monitor.h"
#include "flows/password/admission.h"
#include "flows/password/unlock.h"
#include "platform/fake/fake_services.h"
#include "platform/linux/desktop_session_events.h"
#include "platform/linux/linux_volume_ops.h"
#include "transport/command_layer.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kxra;

pid_t spawn(const std::vector<std::string>& args, const std::string& in = "/dev/null",
    const std::string& err = "/dev/null")
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int runQuietly(const std::vector<std::string>& args)
{
    const pid_t pid = spawn(args);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private bus (system and session at once) with dbusmock's logind and session "c1".
struct PrivateLogind {
    fs::path dir = fs::temp_directory_path() / ("kxra-bench-monitor-" + std::to_string(::getpid()));
    std::string address;
    pid_t daemon = -1, logind = -1;

    PrivateLogind()
    {
        fs::create_directories(dir);
        address = "unix:path=" + (dir / "bus").string();
        daemon = spawn(
            { "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address });
        waitForSocket();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ::setenv("XDG_SESSION_ID", "c1", 1);
        logind = spawn({ "/usr/bin/python3", "-m", "dbusmock", "--template", "logind" });
        for (int i = 0; i < 200; ++i) {
            if (gdbus("/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddSession",
                    { "c1", "seat0", std::to_string(::getuid()), "user", "true" })
                == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("dbusmock's logind did not come up");
    }
    ~PrivateLogind()
    {
        for (pid_t p : { logind, daemon }) {
            ::kill(p, SIGTERM);
            int status = 0;
            ::waitpid(p, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void waitForSocket()
    {
        for (int i = 0; i < 200 && !fs::exists(dir / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int gdbus(const std::string& path, const std::string& method, const std::vector<std::string>& args) const
    {
        std::vector<std::string> all { "/usr/bin/gdbus", "call", "--address", address, "--dest",
            "org.freedesktop.login1", "--object-path", path, "--method", method };
        all.insert(all.end(), args.begin(), args.end());
        return runQuietly(all);
    }
};

PrivateLogind& privateLogind()
{
    static PrivateLogind bus;
    return bus;
}

struct QuietNotice : flows::AutorunNotice {
    void show(const std::string&) override { }
};
struct NoAttributes : platform::FileAttributes {
    bool setHidden(int, const std::string&) override { return false; }
};
class QuietUi : public app::UiPort {
public:
    void showMessage(const app::UiMessage&) override { }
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
    void endProcess(int) override { }
    std::string password;
};

// A virtual drive opened through the flows; waits on a virtual clock, a real flush.
class OpenDrive {
public:
    OpenDrive()
        : m_folder("kxra-bench-monitor-drive", "KXBENCH000000003")
        , m_services((m_folder.root() / "home").string())
    {
        m_bus = std::make_unique<vdrive::VirtualDeviceBus>(m_folder.bus());
        m_platform = std::make_unique<platform::Platform>(platform::Platform { m_services.clock,
            m_services.settings, m_services.folders, m_services.mutexes, m_services.processes,
            m_services.host, m_volumes, m_services.windows, *m_bus, m_services.attributes });
        m_commands = std::make_unique<transport::CommandLayer>(*m_bus, m_services.clock);
        m_state.DriveFound = 1;
        m_state.Device = app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:KXBENCH000000003:1");
        app::setDevPathText(m_state.UserDevPath, "vbus:KXBENCH000000003:0");
        m_context = std::make_unique<drive::DriveContext>(
            drive::DriveContext { *m_commands, m_services.clock, m_state });
        m_ops = std::make_unique<flows::LibraryDriveOps>(*m_context, m_services.host);
        m_flowContext = std::make_unique<flows::FlowContext>(
            flows::FlowContext { *m_context, m_state, m_ui, *m_platform });
        m_flow = std::make_unique<flows::PasswordFlow>(flows::PasswordFlow { *m_flowContext, *m_ops });
    }
    // Opens the unit and leaves 1 MiB of new data in its volume.
    bool open()
    {
        m_state.SessionReady = false;
        m_state.MonitorMode = false;
        if (flows::StartupSequence(*m_flow).layout != flows::Layout::Unlock)
            return false;
        m_ui.password = "Secret-42";
        if (flows::Unlock(*m_flow, false).outcome != flows::UnlockOutcome::Opened)
            return false;
        std::ofstream(fs::path(m_state.UserMountPoint) / "data.bin", std::ios::binary)
            << std::string(1 << 20, 'k');
        return true;
    }
    bool isOpen()
    {
        auto state = vdrive::loadState(vdrive::DrivePaths { m_folder.root() / "drive" }, nullptr);
        return state && state->areas[0].open;
    }
    flows::FlowContext& context() { return *m_flowContext; }
    flows::DriveOps& ops() { return *m_ops; }

private:
    bench::BenchDriveFolder m_folder; // first in, last out: everything below lives in it
    platform::FakeServices m_services;
    platform::LinuxVolumeOps m_volumes;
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

void BM_LockSignalToAreaClosed(benchmark::State& state)
{
    PrivateLogind& bus = privateLogind();
    (void)bus;
    OpenDrive drive;
    QuietNotice notice;
    NoAttributes attributes;
    for (auto _ : state) {
        state.PauseTiming();
        if (!drive.open()) {
            state.SkipWithError("the unit did not open");
            return;
        }
        platform::DesktopSessionEvents events;
        flows::UnitMonitor monitor(drive.context(), drive.ops(), events, attributes, notice,
            flows::MonitorTarget { "vbus:KXBENCH000000003:0", "vbus:KXBENCH000000003" });
        std::vector<std::string> notes;
        monitor.start(notes);
        QEventLoop loop;
        QObject::connect(&monitor, &flows::UnitMonitor::ended, &loop, [&] { loop.quit(); });
        QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1/session/c1"),
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
        state.ResumeTiming();
        QDBusConnection::systemBus().asyncCall(lock);
        loop.exec();
        state.PauseTiming();
        if (drive.isOpen()) {
            state.SkipWithError("the unit stayed open");
            return;
        }
        state.ResumeTiming();
    }
}

void BM_CloseUserAreaAlone(benchmark::State& state)
{
    OpenDrive drive;
    for (auto _ : state) {
        state.PauseTiming();
        if (!drive.open()) {
            state.SkipWithError("the unit did not open");
            return;
        }
        state.ResumeTiming();
        flows::CloseUserArea(drive.context(), drive.ops(), "vbus:KXBENCH000000003:0");
    }
}

using kxra::bench::switchesAndRss;

void BM_IdleMonitor(benchmark::State& state)
{
    PrivateLogind& bus = privateLogind();
    const char* secondsText = std::getenv("KXRA_IDLE_SECONDS");
    const int seconds = secondsText ? std::max(1, std::atoi(secondsText)) : 60;
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    const fs::path root = bus.dir / "idle";
    fs::create_directories(root / "vbus");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    ::setenv("KXRA_VBUS", (root / "vbus").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    const std::string vdrive = (build / "kxra-vdrive").string();
    if (runQuietly({ vdrive, "create", (root / "drive").string(), "--initial-password", "Secret-42",
            "--first-use", "normal" })
            != 0
        || runQuietly({ vdrive, "plug", (root / "drive").string() }) != 0) {
        state.SkipWithError("kxra-vdrive failed");
        return;
    }
    std::ofstream(root / "password") << "Secret-42\n";
    for (auto _ : state) {
        const pid_t watch = spawn({ (build / "kxra").string(), "--password-stdin", "unlock", "--watch" },
            (root / "password").string(), (root / "err").string());
        bool watching = false;
        for (int i = 0; i < 3000 && !watching; ++i) {
            std::ifstream err(root / "err");
            std::stringstream text;
            text << err.rdbuf();
            watching = text.str().find("watching the user unit") != std::string::npos;
            if (!watching)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!watching) {
            ::kill(watch, SIGKILL);
            ::waitpid(watch, nullptr, 0);
            state.SkipWithError("the monitor did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1)); // start-up settles
        const auto before = switchesAndRss(watch);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const auto after = switchesAndRss(watch);
        ::kill(watch, SIGTERM);
        int status = 0;
        ::waitpid(watch, &status, 0);
        state.counters["wakeups_per_minute"]
            = static_cast<double>(after.first - before.first) * 60.0 / seconds;
        state.counters["resident_MiB"] = static_cast<double>(after.second) / 1024.0;
        state.counters["exit_code"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

} // namespace

BENCHMARK(BM_LockSignalToAreaClosed)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3);
BENCHMARK(BM_CloseUserAreaAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3);
BENCHMARK(BM_IdleMonitor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
