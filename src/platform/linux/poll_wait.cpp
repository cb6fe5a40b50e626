#include "platform/wait_handle.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace kxra::platform {

int waitForAny(std::span<const WaitHandle> handles, unsigned timeoutMs)
{
    std::vector<pollfd> fds;
    std::vector<int> indexes;
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (handles[i].valid()) {
            fds.push_back(pollfd { static_cast<int>(handles[i].native), POLLIN, 0 });
            indexes.push_back(static_cast<int>(i));
        }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                              .count();
        const int ready
            = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0)
                return indexes[i];
        return -1;
    }
}

} // namespace kxra::platform
