#include "platform/win/win_session_events.h"

#include "platform/win/monitor_window.h"

namespace kxra::platform::win {

WinSessionEvents::WinSessionEvents(EventLoop& loop)
    : m_loop(loop)
{
}

WinSessionEvents::~WinSessionEvents()
{
    stop();
}

void WinSessionEvents::start(EndHandler onEnd, std::vector<std::string>& notes)
{
    stop();
    m_onEnd = std::move(onEnd);
    m_window = std::make_unique<MonitorWindow>();
    if (!m_window->start(notes)) {
        m_window.reset();
        notes.push_back("session lock, logout and sleep are not watched");
        return;
    }
    m_watch = m_loop.watch(
        WaitHandle { reinterpret_cast<std::intptr_t>(m_window->readyEvent()) }, [this] { drain(); });
    if (!m_watch)
        notes.push_back(
            "session lock, logout and sleep are not watched: the event loop takes no more handles");
}

void WinSessionEvents::stop()
{
    m_onEnd = nullptr;
    m_watch.reset();
    m_window.reset();
}

void WinSessionEvents::drain()
{
    if (!m_window)
        return;
    for (const EndReason reason : m_window->take()) {
        // The handler may stop the events (and drop itself) while it runs.
        const EndHandler handler = m_onEnd;
        if (handler)
            handler(reason);
    }
}

void WinSessionEvents::releaseSleepInhibitor()
{
    if (m_window)
        m_window->handled();
}

} // namespace kxra::platform::win
