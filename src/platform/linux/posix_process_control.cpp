#include "platform/linux/posix_process_control.h"

#include "platform/linux/unique_fd.h"
#include "platform/log.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kxra::platform {

namespace {

// A process id of the system as the kernel's type; 0 for one it cannot name.
pid_t asPid(ProcessId id)
{
    return id > 0 && id <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(id) : 0;
}

// Children started here: the reaper thread of each records how it ended, so that a
// wait can report the exit code although the reaper collected the status.
struct Children {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<pid_t, bool> started; // pid -> still running
    std::map<pid_t, int> exitCodes;
};

Children& children()
{
    static Children instance;
    return instance;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return kExitCodeUnknown;
}

std::optional<pid_t> spawn(const std::string& program, const std::string& argv0,
    const std::vector<std::string>& arguments, const std::string& workingFolder, bool searchPath, bool quiet,
    int* error)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Detached: a session of its own, so it outlives us and our terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Only the three standard streams go to the child, whatever a library left open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.empty() ? program.c_str() : argv0.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Held over the start so that the reaper cannot record the end before the start.
    std::unique_lock lock(children().mutex);
    int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error)
        *error = rc;
    if (rc != 0) {
        KXRA_WARN() << "cannot start" << program.c_str() << rc;
        return std::nullopt;
    }
    // The program is on its own; collect its exit status when it ends so that a
    // long-running caller (the tray program) leaves no zombies behind.
    children().started[pid] = true;
    lock.unlock();
    std::thread([pid] {
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) { }
        Children& c = children();
        {
            std::lock_guard guard(c.mutex);
            c.started[pid] = false;
            c.exitCodes[pid] = reaped == pid ? exitCodeOf(status) : kExitCodeUnknown;
        }
        c.ended.notify_all();
    }).detach();
    return pid;
}

bool isNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

bool isZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // "pid (comm) S ...": the state follows the last ')'.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool hasEnded(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    return isZombie(pid);
}

} // namespace

ProcessId currentProcessId()
{
    return ::getpid();
}

std::string processFileName(pid_t pid, bool* fromComm)
{
    std::string base = "/proc/" + std::to_string(pid);
    if (fromComm)
        *fromComm = false;
    char target[4096];
    ssize_t length = readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<std::size_t>(length));
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size()
            && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::ifstream comm(base + "/comm");
    std::string name;
    if (std::getline(comm, name)) {
        if (fromComm)
            *fromComm = true;
        return name;
    }
    return {};
}

std::optional<ProcessId> PosixProcessControl::start(const ProcessStart& request, int* error)
{
    if (request.program.empty()) {
        if (error)
            *error = EINVAL;
        return std::nullopt;
    }
    return spawn(request.program, request.argv0, request.arguments, request.workingFolder, false,
        request.quiet, error);
}

std::optional<ProcessId> PosixProcessControl::findByName(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    DIR* proc = opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<pid_t> found;
    while (dirent* entry = readdir(proc)) {
        if (!isNumber(entry->d_name))
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(entry->d_name));
        // Only the user's own processes: another user's program of that name is none of
        // ours to end, nor to wait for (the antivirus close would lose 25 s on it).
        struct stat owner { };
        const std::string procEntry = std::string("/proc/") + entry->d_name;
        if (::stat(procEntry.c_str(), &owner) != 0 || owner.st_uid != ::getuid())
            continue;
        bool fromComm = false;
        std::string fileName = processFileName(pid, &fromComm);
        // The kernel keeps only 15 characters of comm: it can name longer files only by a prefix,
        // which is not an exact match.
        if (fromComm && name.size() > 15)
            continue;
        if (fileName == name) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

bool PosixProcessControl::terminate(ProcessId id)
{
    const pid_t pid = asPid(id);
    if (pid <= 0)
        return false;
    return kill(pid, SIGTERM) == 0;
}

bool PosixProcessControl::waitForExit(ProcessId id, unsigned timeoutMs, int* exitCode)
{
    const pid_t pid = asPid(id);
    if (pid <= 0)
        return false;
    {
        // Our own child: its reaper tells when it ended and with which code.
        Children& c = children();
        std::unique_lock lock(c.mutex);
        if (c.started.count(pid) != 0) {
            const bool ended = c.ended.wait_for(
                lock, std::chrono::milliseconds(timeoutMs), [&] { return !c.started[pid]; });
            if (ended && exitCode)
                *exitCode = c.exitCodes[pid];
            return ended;
        }
    }
    if (exitCode)
        *exitCode = kExitCodeUnknown;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (hasEnded(pid))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool PosixProcessControl::openWithDesktop(const std::string& path)
{
    if (path.empty())
        return false;
    return spawn("xdg-open", {}, { path }, {}, true, false, nullptr).has_value();
}

} // namespace kxra::platform

namespace kxra::platform {

namespace {

// gio hands the file to its handler and ends; it never waits for the program.
constexpr int kHandlerLaunchTimeoutMs = 15000;

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

bool PosixProcessControl::launchWithDefaultHandler(
    const std::string& file, const std::string& workingFolder, std::string* why)
{
    auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    // gio's stderr says why no handler took the file. It is a memory file, not a pipe:
    // the program gio starts inherits it as its own stderr and writes there long after
    // we have gone, which on a pipe without a reader would end it with SIGPIPE.
    const UniqueFd errorsFile(::memfd_create("kxra-gio-errors", MFD_CLOEXEC));
    const int errors = errorsFile.get();
    if (!errorsFile.valid())
        return fail("no memory file for gio's messages");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    const char* argv[] = { "gio", "open", file.c_str(), nullptr };
    pid_t pid = 0;
    // A session of its own: the program outlives our terminal, as started from the desktop.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int rc = posix_spawnp(&pid, "gio", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        return fail("gio (libglib2.0-bin) cannot be started: " + std::string(strerror(rc)));
    }

    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandlerLaunchTimeoutMs);
    int status = 0;
    pid_t reaped = 0;
    while (reaped == 0 && std::chrono::steady_clock::now() < deadline) {
        reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped < 0 && errno == EINTR)
            reaped = 0;
        if (reaped == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    char buffer[1024];
    const ssize_t got = ::pread(errors, buffer, sizeof buffer, 0);
    const std::string message = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    if (reaped != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return fail("gio did not finish handing the file over");
    }
    if (exitCodeOf(status) != 0)
        return fail(message.empty() ? "gio open failed with " + std::to_string(exitCodeOf(status))
                                    : trimmed(message));
    return true;
}

} // namespace kxra::platform
