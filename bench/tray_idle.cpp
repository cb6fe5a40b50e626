// The idle resident program (reduruzi.exe, run from its instance folder, watching a
// virtual bus) against its peer, a bare Qt program that shows only a tray icon. Both run
// at the same time in the same environment, so that the pages of Qt's libraries they both
// map are split between them alike (measured one after the other, each got another share
// of them, depending on what else ran on the machine then). KXRA_TRAY_ROUNDS rounds
// (default 5), each pair left alone for KXRA_IDLE_SECONDS (default 20) after start-up has
// settled; the counters are the medians over the rounds with their spread (largest less
// smallest), and ours as a multiple of the peer's, per round, median:
//   resident   Rss, the pages the process has mapped in;
//   proportional  Pss, each shared page divided among the processes that map it: the goal
//              (at most 1.25 x the peer, with resident) is judged on this one, as it is
//              what the process adds to a desktop where other Qt programs run;
//   unique     Private_Clean + Private_Dirty, the pages no other process maps: with the
//              peer alive beside it, what this process maps that the peer does not. Not
//              free of other processes either (a third Qt program moves pages out of it),
//              but it never grows with them, where proportional can fall and rise;
//   anonymous, heap, and our executable's own pages, clean (the file's) and dirty
//              (relocated read-only data, data);
//   wake-ups   context switches of all threads over the idle time, per minute.
// Three desktops, both programs the same way each time:
//   .../TrayHost        a desktop that has a tray (an X display and a StatusNotifierWatcher,
//                       tray_host.h): the icon registers with the host, no window is shown.
//   .../NoTrayNotifier  offscreen, no tray, but a notification service on the session bus
//                       (notifier_bus.h, as GNOME without an AppIndicator extension): the
//                       resident program's notice that the icon cannot be shown goes there.
//   .../NoTrayWindow    offscreen, no tray and no session bus: the notice is a window with
//                       text. Beside the bare tray, a second peer shows the same window
//                       (.../NoTrayWindow_NoticePeer): the bare tray does less than the
//                       person must be given there.

#include <benchmark/benchmark.h>

#include "notifier_bus.h"
#include "process_stats.h"
#include "quiet_spawn.h"
#include "tray_host.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int fromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::max(1, std::atoi(text)) : fallback;
}

int idleSeconds()
{
    return fromEnvironment("KXRA_IDLE_SECONDS", 20);
}

int rounds()
{
    return fromEnvironment("KXRA_TRAY_ROUNDS", 5);
}

// The resident program gives back what start-up alone needed 3 s after its start; the
// idle time is measured after that.
constexpr auto kSettle = 5s;

// A process of the program watches with inotify: the tray's arrival watch is in place.
bool watchesFolders(pid_t pid)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", error)) {
        try {
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find("inotify wd:") != std::string::npos)
                return true;
        } catch (const std::ios_base::failure&) {
            // The descriptor was closed between the listing and the read.
        }
    }
    return false;
}

void end(pid_t pid)
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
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

// The resident program's instance folder with its copy, and the folders it uses.
struct TrayFolder {
    fs::path root;
    fs::path program;
    TrayFolder()
    {
        const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        char pattern[] = "/tmp/kxra-tray-idle-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* folder : { "vbus", "runtime", "data/KXRA/PL1808", "config" })
            fs::create_directories(root / folder);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        ::setenv("KXRA_VBUS", (root / "vbus").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        program = root / "data/KXRA/PL1808/reduruzi.exe";
        // KXRA_TRAY_PROGRAM: another build of the program, to compare before and after.
        const char* other = std::getenv("KXRA_TRAY_PROGRAM");
        fs::copy_file(
            other ? fs::path(other) : build / "VADEVODO.exe", program, fs::copy_options::overwrite_existing);
        // The copy is on disk, as an installed one is long before log-in: pages of a file
        // still being written back would count as dirty.
        ::sync();
    }
    ~TrayFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

struct Round {
    kxra::bench::MemoryFigures ours, peer;
    double oursWakeups = 0, peerWakeups = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double spread(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

// One figure of both programs over the rounds: ours and the peer's median and spread
// in MiB, and ours as a multiple of the peer's (per round, median).
void report(benchmark::State& state, const std::vector<Round>& all, const std::string& name,
    const std::function<long(const kxra::bench::MemoryFigures&)>& figure, bool ratio)
{
    std::vector<double> ours, peer, x;
    for (const Round& round : all) {
        ours.push_back(static_cast<double>(figure(round.ours)) / 1024.0);
        peer.push_back(static_cast<double>(figure(round.peer)) / 1024.0);
        if (peer.back() > 0)
            x.push_back(ours.back() / peer.back());
    }
    state.counters["ours_" + name + "_MiB"] = median(ours);
    state.counters["ours_" + name + "_spread"] = spread(ours);
    state.counters["peer_" + name + "_MiB"] = median(peer);
    state.counters["peer_" + name + "_spread"] = spread(peer);
    if (ratio)
        state.counters["x_peer_" + name] = median(x);
}

// The resident program and the peer (with peerMode as its argument), started together and
// left alone together, round after round.
void BM_IdleTrayBesidePeer(benchmark::State& state, Desktop desktop, const char* peerMode)
{
    if (!usePlatform(state, desktop))
        return;
    TrayFolder folder;
    // A program of its own that links Qt Widgets and nothing else, beside this one.
    const std::string peerProgram
        = (fs::read_symlink("/proc/self/exe").parent_path() / "bench_bare_qt_tray").string();
    std::vector<Round> all;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            const pid_t ours = kxra::bench::spawnQuiet({ folder.program.string() });
            const pid_t peer
                = kxra::bench::spawnQuiet(peerMode ? std::vector<std::string> { peerProgram, peerMode }
                                                   : std::vector<std::string> { peerProgram });
            bool ready = false;
            for (int i = 0; i < 1000 && ours > 0 && !ready; ++i) {
                ready = watchesFolders(ours);
                if (!ready)
                    std::this_thread::sleep_for(20ms);
            }
            std::this_thread::sleep_for(kSettle);
            if (!ready || peer < 0 || ::kill(peer, 0) != 0) {
                end(ours);
                end(peer);
                state.SkipWithError("a program did not start");
                return;
            }
            const int seconds = idleSeconds();
            const auto oursBefore = kxra::bench::switchesAndRss(ours);
            const auto peerBefore = kxra::bench::switchesAndRss(peer);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            Round result;
            result.oursWakeups
                = static_cast<double>(kxra::bench::switchesAndRss(ours).first - oursBefore.first);
            result.peerWakeups
                = static_cast<double>(kxra::bench::switchesAndRss(peer).first - peerBefore.first);
            result.oursWakeups *= 60.0 / seconds;
            result.peerWakeups *= 60.0 / seconds;
            const bool bothAlive = ::kill(ours, 0) == 0 && ::kill(peer, 0) == 0;
            if (bothAlive) {
                result.ours = kxra::bench::memoryFigures(ours);
                result.peer = kxra::bench::memoryFigures(peer);
            }
            end(ours);
            end(peer);
            if (!bothAlive) {
                state.SkipWithError("a program ended while it was idle");
                return;
            }
            all.push_back(result);
        }
    }
    using Figures = kxra::bench::MemoryFigures;
    report(
        state, all, "resident", [](const Figures& f) { return f.residentKiB; }, true);
    report(
        state, all, "proportional", [](const Figures& f) { return f.proportionalKiB; }, true);
    report(
        state, all, "unique", [](const Figures& f) { return f.uniqueKiB; }, true);
    report(
        state, all, "anonymous", [](const Figures& f) { return f.anonymousKiB; }, true);
    report(
        state, all, "heap", [](const Figures& f) { return f.heapKiB; }, false);
    report(
        state, all, "program_clean", [](const Figures& f) { return f.programCleanKiB; }, false);
    report(
        state, all, "program_dirty", [](const Figures& f) { return f.programDirtyKiB; }, false);
    std::vector<double> oursWakeups, peerWakeups;
    for (const Round& round : all) {
        oursWakeups.push_back(round.oursWakeups);
        peerWakeups.push_back(round.peerWakeups);
    }
    state.counters["ours_wakeups_per_minute"] = median(oursWakeups);
    state.counters["peer_wakeups_per_minute"] = median(peerWakeups);
    state.counters["rounds"] = static_cast<double>(all.size());
}

} // namespace

#define KXRA_IDLE(desktop, peer, mode)                                                                       \
    BENCHMARK_CAPTURE(BM_IdleTrayBesidePeer, desktop##_##peer, Desktop::desktop, mode)                       \
        ->Unit(benchmark::kSecond)                                                                           \
        ->UseRealTime()                                                                                      \
        ->Iterations(1)
KXRA_IDLE(TrayHost, BarePeer, nullptr);
KXRA_IDLE(NoTrayNotifier, BarePeer, nullptr);
KXRA_IDLE(NoTrayWindow, BarePeer, nullptr);
KXRA_IDLE(NoTrayWindow, NoticePeer, "--notice");

int main(int argc, char** argv)
{
    std::fprintf(stderr,
        "Ours (reduruzi.exe) and the peer (a bare Qt tray) run together, %d rounds of %d s idle.\n"
        "The goal, ours at most 1.25 x the peer, is judged on x_peer_resident and x_peer_proportional;\n"
        "proportional with both alive splits Qt's shared pages between them alike, unique (pages no\n"
        "other process maps) is the figure other processes cannot raise.\n",
        rounds(), idleSeconds());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
