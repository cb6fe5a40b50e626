#include "platform/linux/lock_file_mutexes.h"

#include "platform/linux/lock_holder.h"

#include "platform/linux/unique_fd.h"
#include "platform/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::platform {

namespace {

class LockFileHold : public NamedMutexHold {
public:
    explicit LockFileHold(int fd)
        : m_fd(fd)
    {
    }
    ~LockFileHold() override
    {
        // The file stays: removing it would let a second process lock a new file
        // while a third still holds the old one.
        flock(m_fd.get(), LOCK_UN);
    }

private:
    UniqueFd m_fd;
};

// A folder we may trust for lock files: a real folder, ours, no access for others.
bool isPrivateFolder(const std::string& path)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

bool isValidName(const std::string& name)
{
    if (name.empty() || name.size() > 200)
        return false;
    for (char c : name) {
        if (c == '/' || c == '\0')
            return false;
    }
    return name != "." && name != "..";
}

} // namespace

std::optional<std::string> userRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        return std::string(runtime);
    std::string fallback = "/tmp/kxra-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(fallback)) {
        KXRA_WARN() << "lock folder is not private:" << fallback.c_str();
        return std::nullopt;
    }
    return fallback;
}

LockFileMutexes::LockFileMutexes()
    : m_folder(userRuntimeFolder())
{
}

LockFileMutexes::LockFileMutexes(std::string folder)
    : m_folder(std::move(folder))
{
}

std::unique_ptr<NamedMutexHold> LockFileMutexes::tryCreate(const std::string& name)
{
    m_unavailable.clear();
    if (!m_folder) {
        m_unavailable = "no private folder for lock files ($XDG_RUNTIME_DIR, or /tmp/kxra-"
            + std::to_string(getuid()) + ")";
        return nullptr;
    }
    if (!isValidName(name))
        return nullptr;
    std::string path = *m_folder + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        KXRA_WARN() << "lock file cannot be opened:" << path.c_str() << error;
        // Not another program's hold: waiting for it would never end.
        m_unavailable
            = "the lock file " + path + " cannot be created in " + *m_folder + ": " + std::strerror(error);
        return nullptr;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return nullptr;
    }
    // The file names its holder, so that a safe removal can ask a running monitor to end.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        KXRA_LOG() << "lock file holder not recorded:" << path.c_str() << errno;
    return std::make_unique<LockFileHold>(fd);
}

bool LockFileMutexes::heldElsewhere(const std::string& name)
{
    return m_folder && isValidName(name) && lockHolder(*m_folder, name).has_value();
}

bool LockFileMutexes::endHolder(const std::string& name, unsigned waitMs)
{
    return m_folder && isValidName(name) && endLockHolder(*m_folder, name, waitMs);
}

} // namespace kxra::platform
