#pragma once

// Something the system marks ready when an event waits for its reader: a descriptor on
// Linux, an event object's HANDLE on Windows. Only the platform's implementations and
// event loops look inside; everyone else hands it on.

#include <cstdint>
#include <span>

namespace kxra::platform {

struct WaitHandle {
    std::intptr_t native = -1;
    bool valid() const { return native != -1; }
};

// Waits until one of the handles is ready or the time is up: the index of a ready
// handle, or -1 on time-out. Without a valid handle it only waits the time.
[[nodiscard]] int waitForAny(std::span<const WaitHandle> handles, unsigned timeoutMs);

} // namespace kxra::platform
