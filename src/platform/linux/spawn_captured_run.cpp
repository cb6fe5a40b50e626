#include "platform/captured_run.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace kxra::platform {

CapturedRun runCaptured(const CapturedRunRequest& request)
{
    CapturedRun result;
    if (request.argv.empty())
        return result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    std::vector<char*> args, env;
    for (const auto& a : request.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : request.environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    // posix_spawnp searches the PATH of this process; the extra folders come after it.
    pid_t pid = -1;
    int rc = ENOENT;
    const std::string& name = request.argv[0];
    std::vector<std::string> candidates { name };
    if (name.find('/') == std::string::npos)
        for (const auto& folder : request.extraFolders)
            candidates.push_back(folder + "/" + name);
    for (const auto& program : candidates) {
        rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
        if (rc != ENOENT)
            break;
    }
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset(); // the child holds its own copy; ours would keep the pipe from ending
    if (rc != 0)
        return result;
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        pollfd p { readEnd.get(), POLLIN, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (result.output.size() < request.outputCap)
            result.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace kxra::platform
