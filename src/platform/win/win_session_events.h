#pragma once

#include "platform/event_loop.h"
#include "platform/session_events.h"

#include <memory>

namespace kxra::platform::win {

class MonitorWindow;

// The session events of Windows, through the monitor's hidden window
// (monitor_window.h): the session locked, disconnected from the console or logged off,
// the machine suspending, the session ending, Ctrl+C / Ctrl+Break / a closed console, and
// a close request of another program; delivered on the program's event loop.
class WinSessionEvents : public SessionEvents {
public:
    explicit WinSessionEvents(EventLoop& loop);
    ~WinSessionEvents() override;
    void start(EndHandler onEnd, std::vector<std::string>& notes) override;
    void stop() override;
    // The unit is closed: a suspend or the end of the session that waits may go on.
    void releaseSleepInhibitor() override;

private:
    void drain();
    EventLoop& m_loop;
    EndHandler m_onEnd;
    std::unique_ptr<MonitorWindow> m_window;
    std::unique_ptr<EventLoop::Registration> m_watch;
};

} // namespace kxra::platform::win
