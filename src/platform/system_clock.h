#pragma once

#include "platform/clock.h"

namespace kxra::platform {

// The real clock: steady time for waits, the system's calendar time for dates.
class SystemClock : public Clock {
public:
    std::uint64_t nowMs() override;
    void sleepMs(std::uint64_t ms) override;
    std::time_t wallTime() override;
};

} // namespace kxra::platform
