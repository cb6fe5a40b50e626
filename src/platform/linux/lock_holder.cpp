#include "platform/linux/lock_holder.h"

#include "platform/linux/unique_fd.h"
#include "platform/log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kxra::platform {

namespace {

std::string lockPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name + ".lock";
}

// True while some process holds the lock of the file.
bool isHeld(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.valid() && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace

std::optional<pid_t> lockHolder(const std::string& folder, const std::string& name)
{
    const std::string path = lockPath(folder, name);
    if (!isHeld(path))
        return std::nullopt;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return std::nullopt;
    char text[32] = {};
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    if (n <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 1 || pid == ::getpid())
        return std::nullopt;
    // Only a process of ours: a stale or forged number never sends a signal elsewhere.
    struct stat info { };
    const std::string proc = "/proc/" + std::to_string(pid);
    if (::stat(proc.c_str(), &info) != 0 || info.st_uid != ::getuid())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool endLockHolder(const std::string& folder, const std::string& name, unsigned waitMs)
{
    const auto pid = lockHolder(folder, name);
    if (!pid)
        return false;
    if (::kill(*pid, SIGTERM) != 0) {
        KXRA_WARN() << "the holder of" << name.c_str() << "cannot be asked to end" << errno;
        return false;
    }
    const std::string path = lockPath(folder, name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (isHeld(path)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace kxra::platform
