#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

namespace kxra::platform {

void occupyClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // -1: no handle behind the descriptor; -2: the stream was never connected.
        const intptr_t handle = ::_get_osfhandle(fd);
        if (handle != -1 && handle != -2)
            continue;
        const int taken = ::_open("NUL", _O_RDONLY | _O_BINARY);
        if (taken >= 0 && taken != fd) {
            ::_dup2(taken, fd);
            ::_close(taken);
        }
    }
}

} // namespace kxra::platform
