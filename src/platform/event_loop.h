#pragma once

// The program's event loop, as the layers above the platform see it: one-shot timers,
// handles watched for readiness, and running until someone says it is done. Every
// callback runs on the loop's thread, one at a time. On Linux it is Qt's loop (the
// desktop's D-Bus clients deliver through it); the tests drive a fake in virtual time.

#include "platform/wait_handle.h"

#include <functional>
#include <memory>
#include <vector>

namespace kxra::platform {

class EventLoop {
public:
    // A timer or a watch; destroying it cancels it, and its callback never runs again.
    class Registration {
    public:
        virtual ~Registration() = default;
    };

    virtual ~EventLoop() = default;
    // Calls onTimeout once, after ms.
    virtual std::unique_ptr<Registration> startTimer(unsigned ms, std::function<void()> onTimeout) = 0;
    // Calls onReady whenever the handle is ready; the callback reads what waits.
    virtual std::unique_ptr<Registration> watch(WaitHandle handle, std::function<void()> onReady) = 0;
    // Runs the loop until quit(); returns the code given to quit.
    [[nodiscard]] virtual int run() = 0;
    // Ends the innermost run() with code, once the current callback has returned.
    virtual void quit(int code) = 0;
};

// Watches every handle with the one callback; the registrations of the handles the loop took.
std::vector<std::unique_ptr<EventLoop::Registration>> watchAll(
    EventLoop& loop, const std::vector<WaitHandle>& handles, const std::function<void()>& onReady);

} // namespace kxra::platform
