#include "vdrive/tool_run.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kxra::vdrive {

namespace {

std::vector<std::string> toolEnvironment()
{
    std::vector<std::string> env;
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path && *path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    // No user's mtools configuration may change where a drive letter points; names
    // are converted as UTF-8; the image's geometry is not checked against a floppy's.
    env.push_back("MTOOLSRC=/dev/null");
    env.push_back("MTOOLS_SKIP_CHECK=1");
    env.push_back("LC_ALL=C.UTF-8");
    if (const char* home = std::getenv("HOME"))
        env.push_back(std::string("HOME=") + home);
    return env;
}

} // namespace

ToolResult runTool(const std::vector<std::string>& argv, unsigned timeoutMs)
{
    ToolResult result;
    if (argv.empty())
        return result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const platform::UniqueFd readEnd(pipeFds[0]);
    platform::UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    const std::vector<std::string> envText = toolEnvironment();
    std::vector<char*> args, env;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envText)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    // posix_spawnp searches the PATH of this process: add the system folders by hand.
    pid_t pid = -1;
    int rc = ENOENT;
    std::vector<std::string> candidates { argv[0] };
    if (argv[0].find('/') == std::string::npos)
        for (const char* dir : { "/usr/sbin/", "/sbin/" })
            candidates.push_back(dir + argv[0]);
    for (const auto& program : candidates) {
        rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
        if (rc != ENOENT)
            break;
    }
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset(); // the child holds its own copy; ours would keep the pipe from ending
    if (rc != 0) {
        result.output = "cannot start " + argv[0];
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p { readEnd.get(), POLLIN, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (result.output.size() < 64 * 1024)
            result.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (killed)
        result.output += "\n" + argv[0] + " did not finish in time";
    return result;
}

} // namespace kxra::vdrive
