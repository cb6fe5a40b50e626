#include "support/terminal_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kxra::test {

namespace {

// The program's side of the terminal keeps the modes; it is opened only for a look, so
// that the master still sees the end when the program closes its side.
bool echoing(int master)
{
    const char* name = ::ptsname(master);
    const int side = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (side < 0)
        return true;
    termios mode {};
    const bool on = ::tcgetattr(side, &mode) != 0 || (mode.c_lflag & ECHO) != 0;
    ::close(side);
    return on;
}

} // namespace

ProgramResult runOnTerminal(const ProgramRun& run, const std::vector<TerminalAnswer>& answers)
{
    std::vector<std::string> argStrings { run.program.string() };
    argStrings.insert(argStrings.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto envStrings = mergedEnvironment(run.env);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (run.workDir && ::chdir(run.workDir->c_str()) != 0)
            _exit(127);
        ::execve(run.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }

    ProgramResult result;
    std::size_t next = 0; // the next answer to type
    std::size_t seenUpTo = 0; // where the search for its prompt starts
    const auto deadline = std::chrono::steady_clock::now() + run.timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (next < answers.size() && seenUpTo == std::string::npos) {
            // The prompt is there: type once the echo is off (or at once for a text).
            if (!answers[next].secret || !echoing(master)) {
                const std::string& typed = answers[next].typed;
                if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                    break;
                seenUpTo = result.out.size();
                ++next;
            }
        }
        pollfd fd { master, POLLIN, 0 };
        const int ready = ::poll(&fd, 1, std::min<int>(static_cast<int>(left.count()), 20));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break; // EIO: the program closed the terminal
        }
        result.out.append(buffer, static_cast<std::size_t>(n));
        if (next < answers.size() && seenUpTo != std::string::npos
            && result.out.find(answers[next].prompt, seenUpTo) != std::string::npos)
            seenUpTo = std::string::npos; // prompt seen: typed at the top of the loop
    }
    ::close(master);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

} // namespace kxra::test
