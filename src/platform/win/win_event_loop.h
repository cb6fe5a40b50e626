#pragma once

#include "platform/event_loop.h"

#include <memory>

namespace kxra::platform::win {

// The event loop of a Windows program: one thread waits on the watched handles (event
// objects, change notifications, processes) and on the thread's window messages at once
// (MsgWaitForMultipleObjects), so that windows of the thread are served while it waits;
// timers are deadlines on the steady clock. Up to 63 handles are watched at a time.
class WinEventLoop : public EventLoop {
public:
    WinEventLoop();
    ~WinEventLoop() override;
    WinEventLoop(const WinEventLoop&) = delete;
    WinEventLoop& operator=(const WinEventLoop&) = delete;

    std::unique_ptr<Registration> startTimer(unsigned ms, std::function<void()> onTimeout) override;
    std::unique_ptr<Registration> watch(WaitHandle handle, std::function<void()> onReady) override;
    [[nodiscard]] int run() override;
    void quit(int code) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace kxra::platform::win
