#pragma once

#include "platform/event_loop.h"

#include <vector>

class QEventLoop;

namespace kxra::platform {

// The event loop of a Qt program (the desktop program and kxra alike): timers are
// QTimers, handles socket notifiers, run() a nested QEventLoop. Needs the program's
// QCoreApplication (or QApplication) before the first timer, watch or run.
class QtEventLoop : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;
    std::unique_ptr<Registration> startTimer(unsigned ms, std::function<void()> onTimeout) override;
    std::unique_ptr<Registration> watch(WaitHandle handle, std::function<void()> onReady) override;
    // Without an application object there is no loop to run: -1 at once.
    [[nodiscard]] int run() override;
    void quit(int code) override;

private:
    std::vector<QEventLoop*> m_running; // innermost last
};

} // namespace kxra::platform
