// VADEVODO.exe from process start until its password edit has the focus and takes
// keys, against a plugged virtual drive, as separate processes. The timed program is
// the copy in its instance folder (no relocation); it runs offscreen and says on its
// diagnostics channel when the dialog is ready for keys.
//
// Reported per start:
//   total_ms         process start -> ready for keys (wall time)
//   own_ms           total_ms less the fixed 600 ms start-up pause (the admission on a
//                    SCSI-route drive has no further waits): our own time
//   kxra_status_ms   the peer: `kxra status`, the same discovery and admission without
//                    widgets, process start -> exit
//   own_x_kxra_status  own_ms as a multiple of kxra_status_ms in the same run (goal <= 1.5)
// Needs the built VADEVODO.exe, kxra and kxra-vdrive beside the benchmarks' build tree.

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBuild = KXRA_BINARY_DIR;

struct Spawned {
    pid_t pid = -1;
    int err = -1; // read end of the program's standard error
};

Spawned spawn(const std::vector<std::string>& args, bool captureErr)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = { -1, -1 };
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (captureErr) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Spawned s;
    if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (captureErr) {
        close(pipeFds[1]);
        s.err = pipeFds[0];
    }
    return s;
}

int waitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void run(const std::vector<std::string>& args)
{
    if (waitExit(spawn(args, false).pid) != 0)
        throw std::runtime_error("failed: " + args[0]);
}

// Reads standard error until the line appears; false when the program ended first.
bool waitForText(int fd, const std::string& text)
{
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 30000) <= 0)
            return false;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(got));
        if (seen.find(text) != std::string::npos)
            return true;
    }
}

class Drive {
public:
    Drive()
    {
        char pattern[] = "/tmp/kxra-bench-desktop-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp");
        m_dir = pattern;
        fs::create_directories(m_dir / "vbus");
        fs::create_directories(m_dir / "run");
        fs::permissions(m_dir / "run", fs::perms::owner_all);
        setenv("KXRA_VBUS", (m_dir / "vbus").c_str(), 1);
        setenv("HOME", (m_dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "home/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "home/.config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_LOGGING_RULES", "kxra.debug=true", 1);
        setenv("LANG", "C.UTF-8", 1);
        const std::string vdrive = (kBuild / "kxra-vdrive").string();
        run({ vdrive, "create", (m_dir / "drive").string(), "--initial-password", "Start-1234", "--first-use",
            "normal" });
        run({ vdrive, "plug", (m_dir / "drive").string() });
        m_copy = m_dir / "home/.local/share/KXRA/PL1808/VADEVODO.exe";
        fs::create_directories(m_copy.parent_path());
        fs::copy_file(kBuild / "VADEVODO.exe", m_copy, fs::copy_options::overwrite_existing);
    }
    ~Drive()
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    const fs::path& copy() const { return m_copy; }

private:
    fs::path m_dir;
    fs::path m_copy;
};

void BM_DesktopStartToKeys(benchmark::State& state)
{
    Drive drive;
    double total = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Spawned program = spawn({ drive.copy().string() }, true);
        const bool ready = waitForText(program.err, "ready for keys");
        const auto readyAt = Clock::now();
        kill(program.pid, SIGKILL);
        waitExit(program.pid);
        close(program.err);
        if (!ready) {
            state.SkipWithError("the dialog never became ready");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(readyAt - start).count();
        state.SetIterationTime(ms / 1000.0);
        total += ms;

        const auto peerStart = Clock::now();
        run({ (kBuild / "kxra").string(), "status" });
        peer += std::chrono::duration<double, std::milli>(Clock::now() - peerStart).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["total_ms"] = total / n;
    state.counters["own_ms"] = total / n - 600.0;
    state.counters["kxra_status_ms"] = peer / n;
    state.counters["own_x_kxra_status"] = (total / n - 600.0) / (peer / n);
}

BENCHMARK(BM_DesktopStartToKeys)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
