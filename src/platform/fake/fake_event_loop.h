#pragma once

#include "platform/event_loop.h"
#include "platform/fake/fake_clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kxra::platform {

// An event loop in the virtual time of a FakeClock: a timer fires when a test advances
// the clock past it (advance), or when run() jumps to it; watched handles are "ready"
// when the test says so (signalReady).
class FakeEventLoop : public EventLoop {
public:
    explicit FakeEventLoop(FakeClock& clock)
        : m_clock(clock)
    {
    }
    ~FakeEventLoop() override;

    std::unique_ptr<Registration> startTimer(unsigned ms, std::function<void()> onTimeout) override;
    std::unique_ptr<Registration> watch(WaitHandle handle, std::function<void()> onReady) override;
    // Jumps from timer to timer until quit(); -1 when no timer is left to wait for.
    [[nodiscard]] int run() override;
    void quit(int code) override { m_quit = code; }

    // Moves the clock on by ms, firing every timer that falls due, in order.
    void advance(std::uint64_t ms);
    // Calls the callback of every watch of the handle (every watch when none is given).
    void signalReady(std::optional<WaitHandle> handle = std::nullopt);
    std::size_t pendingTimers() const { return m_timers.size(); }
    std::size_t watches() const { return m_watches.size(); }

private:
    struct Timer {
        std::uint64_t due;
        std::function<void()> onTimeout;
    };
    bool fireNextDue(std::uint64_t until);
    FakeClock& m_clock;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Timer> m_timers; // by id, fired in (due, id) order
    std::map<std::uint64_t, std::pair<WaitHandle, std::function<void()>>> m_watches;
    std::optional<int> m_quit;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kxra::platform
