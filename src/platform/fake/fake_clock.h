#pragma once

#include "platform/clock.h"

#include <functional>
#include <vector>

namespace kxra::platform {

// Virtual time for tests: sleeping advances the clock at once and records the wait.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::time_t wall = 1767225600 /* 2026-01-01 00:00 UTC */)
        : m_wall(wall)
    {
    }

    std::uint64_t nowMs() override { return m_nowMs; }
    void sleepMs(std::uint64_t ms) override;
    std::time_t wallTime() override { return m_wall + static_cast<std::time_t>(m_nowMs / 1000); }

    void setWallTime(std::time_t wall) { m_wall = wall - static_cast<std::time_t>(m_nowMs / 1000); }
    void advanceMs(std::uint64_t ms) { m_nowMs += ms; }
    // Every wait asked for, in order.
    const std::vector<std::uint64_t>& sleeps() const { return m_sleeps; }
    // Runs during each sleep, after the clock has moved (a test's stand-in for events).
    void onSleep(std::function<void(std::uint64_t)> hook) { m_hook = std::move(hook); }

private:
    std::uint64_t m_nowMs = 0;
    std::time_t m_wall;
    std::vector<std::uint64_t> m_sleeps;
    std::function<void(std::uint64_t)> m_hook;
};

} // namespace kxra::platform
