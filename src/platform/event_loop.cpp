#include "platform/event_loop.h"

namespace kxra::platform {

std::vector<std::unique_ptr<EventLoop::Registration>> watchAll(
    EventLoop& loop, const std::vector<WaitHandle>& handles, const std::function<void()>& onReady)
{
    std::vector<std::unique_ptr<EventLoop::Registration>> watches;
    for (const WaitHandle& handle : handles)
        if (auto watch = loop.watch(handle, onReady))
            watches.push_back(std::move(watch));
    return watches;
}

} // namespace kxra::platform
