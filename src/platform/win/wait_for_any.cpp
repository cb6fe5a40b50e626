#include "platform/wait_handle.h"

#include <windows.h>

#include <vector>

namespace kxra::platform {

int waitForAny(std::span<const WaitHandle> handles, unsigned timeoutMs)
{
    std::vector<HANDLE> waited;
    std::vector<int> indexes;
    for (std::size_t i = 0; i < handles.size() && waited.size() < MAXIMUM_WAIT_OBJECTS; ++i)
        if (handles[i].valid()) {
            waited.push_back(reinterpret_cast<HANDLE>(handles[i].native));
            indexes.push_back(static_cast<int>(i));
        }
    if (waited.empty()) {
        ::Sleep(timeoutMs);
        return -1;
    }
    const DWORD rc
        = ::WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, timeoutMs);
    if (rc >= WAIT_OBJECT_0 && rc < WAIT_OBJECT_0 + waited.size())
        return indexes[rc - WAIT_OBJECT_0];
    if (rc >= WAIT_ABANDONED_0 && rc < WAIT_ABANDONED_0 + waited.size())
        return indexes[rc - WAIT_ABANDONED_0];
    return -1;
}

} // namespace kxra::platform
