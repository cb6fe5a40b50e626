#include "platform/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kxra::platform {

void occupyClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor: this one.
        const int taken = ::open("/dev/null", O_RDONLY);
        if (taken >= 0 && taken != fd)
            ::close(taken);
    }
}

} // namespace kxra::platform
