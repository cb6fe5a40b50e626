#include "platform/folder_watch.h"

#include "platform/linux/unique_fd.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace kxra::platform {

namespace {

class InotifyFolderWatch : public FolderWatch {
public:
    explicit InotifyFolderWatch(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }
    WaitHandle handle() const override { return WaitHandle { m_fd.get() }; }
    bool waitForChange(unsigned timeoutMs) override
    {
        pollfd p { m_fd.get(), POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(std::min<unsigned>(timeoutMs, 0x7FFFFFFF))) <= 0)
            return false;
        char buffer[4096];
        while (::read(m_fd.get(), buffer, sizeof buffer) > 0) { }
        return true;
    }

private:
    UniqueFd m_fd;
};

} // namespace

std::unique_ptr<FolderWatch> watchFolder(const std::string& path)
{
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid())
        return nullptr;
    if (::inotify_add_watch(
            fd.get(), path.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE)
        < 0)
        return nullptr;
    return std::make_unique<InotifyFolderWatch>(std::move(fd));
}

} // namespace kxra::platform
