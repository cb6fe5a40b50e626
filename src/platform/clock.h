#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace kxra::platform {

// Every wait of the system goes through a clock, so that tests run in virtual time
// while the product keeps the real waits.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::uint64_t nowMs() = 0;
    // Waits the given time. The desktop's clock keeps the event loop turning meanwhile.
    virtual void sleepMs(std::uint64_t ms) = 0;
    // Calendar time (seconds since 1970, UTC), for dates stored on the drive.
    virtual std::time_t wallTime() = 0;
};

} // namespace kxra::platform
