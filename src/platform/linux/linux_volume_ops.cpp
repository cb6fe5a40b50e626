#include "platform/linux/linux_volume_ops.h"

#include "platform/linux/unique_fd.h"
#include "platform/log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kxra::platform {

bool LinuxVolumeOps::flush(const std::string& mountPoint)
{
    if (mountPoint.empty())
        return false;
    const UniqueFd fd(open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && syncfs(fd.get()) == 0;
}

void LinuxVolumeOps::flushAll()
{
    ::sync();
}

bool LinuxVolumeOps::probeWrite(const std::string& mountPoint)
{
    if (mountPoint.empty())
        return false;
    std::string root = mountPoint.back() == '/' ? mountPoint : mountPoint + "/";
    std::string path = root + "P";
    // O_EXCL: an existing "P" belongs to the user and must survive the probe.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) {
        path = root + "P.XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
    }
    if (fd < 0) {
        KXRA_LOG() << "volume not writable:" << mountPoint.c_str() << errno;
        return false;
    }
    close(fd);
    unlink(path.c_str());
    return true;
}

} // namespace kxra::platform
