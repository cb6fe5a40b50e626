// The idle resident program (reduruzi.exe, run from its instance folder, watching a
// virtual bus) against the peer, a bare Qt program that shows only a tray icon, each left
// alone for KXRA_IDLE_SECONDS (default 60): context switches of all its threads (its
// wake-ups), its resident memory, its proportional share (which moves with what else runs
// on the machine) and its anonymous memory (which does not). Measured on three desktops,
// both programs the same way each time:
//   .../TrayHost        a desktop that has a tray (an X display and a StatusNotifierWatcher,
//                       tray_host.h): the icon registers with the host, no window is shown.
//   .../NoTrayNotifier  offscreen, no tray, but a notification service on the session bus
//                       (notifier_bus.h, as GNOME without an AppIndicator extension): the
//                       resident program's notice that the icon cannot be shown goes there.
//   .../NoTrayWindow    offscreen, no tray and no session bus: the notice is a window with
//                       text. Beside the bare tray, a second peer shows the same window
//                       (BM_IdleBareQtTrayNotice): the bare tray does less than the person
//                       must be given there.

#include <benchmark/benchmark.h>

#include "notifier_bus.h"
#include "process_stats.h"
#include "quiet_spawn.h"
#include "tray_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn(const std::vector<std::string>& args)
{
    return kxra::bench::spawnQuiet(args);
}

int idleSeconds()
{
    const char* text = std::getenv("KXRA_IDLE_SECONDS");
    return text ? std::max(1, std::atoi(text)) : 60;
}

// A process of the program watches with inotify: the tray's arrival watch is in place.
bool watchesFolders(pid_t pid)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", error)) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("inotify wd:") != std::string::npos)
            return true;
    }
    return false;
}

void measure(benchmark::State& state, pid_t pid, bool ready)
{
    if (pid < 0 || !ready) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        state.SkipWithError("the program did not start");
        return;
    }
    std::this_thread::sleep_for(1s); // start-up settles
    const int seconds = idleSeconds();
    const auto before = kxra::bench::switchesAndRss(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = kxra::bench::switchesAndRss(pid);
    const long proportional = kxra::bench::proportionalKiB(pid);
    const long anonymous = kxra::bench::anonymousKiB(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    state.counters["wakeups_per_minute"] = static_cast<double>(after.first - before.first) * 60.0 / seconds;
    state.counters["resident_MiB"] = static_cast<double>(after.second) / 1024.0;
    state.counters["proportional_MiB"] = static_cast<double>(proportional) / 1024.0;
    state.counters["anonymous_MiB"] = static_cast<double>(anonymous) / 1024.0;
}

enum class Desktop { TrayHost, NoTrayNotifier, NoTrayWindow };

// The platform and session bus of the measured programs, set anew for each desktop (one
// desktop's bus never reaches the next).
bool usePlatform(benchmark::State& state, Desktop desktop)
{
    std::string whyNot;
    switch (desktop) {
    case Desktop::TrayHost: {
        kxra::bench::TrayHost* host = kxra::bench::TrayHost::start(whyNot);
        if (!host) {
            state.SkipWithError(("no tray host: " + whyNot).c_str());
            return false;
        }
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DISPLAY", host->display().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", host->busAddress().c_str(), 1);
        return true;
    }
    case Desktop::NoTrayNotifier: {
        kxra::bench::NotifierBus* bus = kxra::bench::NotifierBus::start(whyNot);
        if (!bus) {
            state.SkipWithError(("no notification service: " + whyNot).c_str());
            return false;
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        return true;
    }
    case Desktop::NoTrayWindow:
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        // No session bus at all: none at the address Qt would otherwise derive either.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kxra-bench-no-bus", 1);
        return true;
    }
    return false;
}

void BM_IdleTray(benchmark::State& state, Desktop desktop)
{
    if (!usePlatform(state, desktop))
        return;
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    char pattern[] = "/tmp/kxra-tray-idle-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    for (const char* folder : { "vbus", "runtime", "data/KXRA/PL1808", "config" })
        fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    ::setenv("KXRA_VBUS", (root / "vbus").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    const fs::path tray = root / "data/KXRA/PL1808/reduruzi.exe";
    fs::copy_file(build / "VADEVODO.exe", tray, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        const pid_t pid = spawn({ tray.string() });
        bool ready = false;
        for (int i = 0; i < 1000 && pid > 0 && !ready; ++i) {
            ready = watchesFolders(pid);
            if (!ready)
                std::this_thread::sleep_for(20ms);
        }
        measure(state, pid, ready);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void idlePeer(benchmark::State& state, Desktop desktop, const char* mode)
{
    if (!usePlatform(state, desktop))
        return;
    for (auto _ : state) {
        const pid_t pid = spawn({ fs::read_symlink("/proc/self/exe").string(), mode });
        std::this_thread::sleep_for(2s);
        measure(state, pid, pid > 0 && ::kill(pid, 0) == 0);
    }
}

void BM_IdleBareQtTray(benchmark::State& state, Desktop desktop)
{
    idlePeer(state, desktop, "--bare-tray");
}

void BM_IdleBareQtTrayNotice(benchmark::State& state, Desktop desktop)
{
    idlePeer(state, desktop, "--bare-tray-notice");
}

// The peer: a Qt program with a tray icon and nothing else; with notice, it also shows
// the resident program's no-tray notice as the same kind of window with the same text.
int bareTray(int argc, char** argv, bool notice)
{
    QApplication application(argc, argv);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon icon { QIcon(picture) };
    icon.setToolTip(QStringLiteral("bare"));
    icon.show();
    std::unique_ptr<QMessageBox> box; // the bare tray makes none, not even a hidden one
    if (notice) {
        box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Redu Ruzi"),
            QStringLiteral("This desktop has no system tray, so the Software-AutoRun icon and its menu "
                           "cannot be shown. Kestrel drives are still started when they are attached."));
        box->setModal(false);
        box->show();
    }
    return application.exec();
}

} // namespace

#define KXRA_IDLE(bench, desktop)                                                                            \
    BENCHMARK_CAPTURE(bench, desktop, Desktop::desktop)                                                      \
        ->Unit(benchmark::kSecond)                                                                           \
        ->UseRealTime()                                                                                      \
        ->Iterations(1)
KXRA_IDLE(BM_IdleTray, TrayHost);
KXRA_IDLE(BM_IdleBareQtTray, TrayHost);
KXRA_IDLE(BM_IdleTray, NoTrayNotifier);
KXRA_IDLE(BM_IdleBareQtTray, NoTrayNotifier);
KXRA_IDLE(BM_IdleTray, NoTrayWindow);
KXRA_IDLE(BM_IdleBareQtTray, NoTrayWindow);
KXRA_IDLE(BM_IdleBareQtTrayNotice, NoTrayWindow);

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare-tray")
        return bareTray(argc, argv, false);
    if (argc > 1 && std::string(argv[1]) == "--bare-tray-notice")
        return bareTray(argc, argv, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
