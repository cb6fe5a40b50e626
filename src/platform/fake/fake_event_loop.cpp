#include "platform/fake/fake_event_loop.h"

#include <limits>

namespace kxra::platform {

namespace {

// Removes its entry from the loop when destroyed (unless the loop went first).
class FakeRegistration : public EventLoop::Registration {
public:
    FakeRegistration(std::shared_ptr<bool> alive, std::function<void()> cancel)
        : m_alive(std::move(alive))
        , m_cancel(std::move(cancel))
    {
    }
    ~FakeRegistration() override
    {
        if (*m_alive)
            m_cancel();
    }

private:
    std::shared_ptr<bool> m_alive;
    std::function<void()> m_cancel;
};

} // namespace

FakeEventLoop::~FakeEventLoop()
{
    *m_alive = false;
}

std::unique_ptr<EventLoop::Registration> FakeEventLoop::startTimer(
    unsigned ms, std::function<void()> onTimeout)
{
    const std::uint64_t id = m_nextId++;
    m_timers[id] = Timer { m_clock.nowMs() + ms, std::move(onTimeout) };
    return std::make_unique<FakeRegistration>(m_alive, [this, id] { m_timers.erase(id); });
}

std::unique_ptr<EventLoop::Registration> FakeEventLoop::watch(
    WaitHandle handle, std::function<void()> onReady)
{
    const std::uint64_t id = m_nextId++;
    m_watches[id] = { handle, std::move(onReady) };
    return std::make_unique<FakeRegistration>(m_alive, [this, id] { m_watches.erase(id); });
}

bool FakeEventLoop::fireNextDue(std::uint64_t until)
{
    auto next = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second.due <= until && (next == m_timers.end() || it->second.due < next->second.due))
            next = it;
    if (next == m_timers.end())
        return false;
    if (next->second.due > m_clock.nowMs())
        m_clock.advanceMs(next->second.due - m_clock.nowMs());
    // A timer fires once: it leaves the table before its callback runs.
    auto onTimeout = std::move(next->second.onTimeout);
    m_timers.erase(next);
    onTimeout();
    return true;
}

void FakeEventLoop::advance(std::uint64_t ms)
{
    const std::uint64_t until = m_clock.nowMs() + ms;
    while (fireNextDue(until)) { }
    if (until > m_clock.nowMs())
        m_clock.advanceMs(until - m_clock.nowMs());
}

void FakeEventLoop::signalReady(std::optional<WaitHandle> handle)
{
    std::vector<std::function<void()>> ready;
    for (const auto& [id, entry] : m_watches)
        if (!handle || entry.first.native == handle->native)
            ready.push_back(entry.second);
    for (auto& onReady : ready)
        onReady();
}

int FakeEventLoop::run()
{
    m_quit.reset();
    while (!m_quit) {
        if (!fireNextDue(std::numeric_limits<std::uint64_t>::max()))
            return -1;
    }
    const int code = *m_quit;
    m_quit.reset();
    return code;
}

} // namespace kxra::platform
