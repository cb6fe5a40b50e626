#include "platform/system_clock.h"

#include <thread>

namespace kxra::platform {

std::uint64_t SystemClock::nowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(std::uint64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::time_t SystemClock::wallTime()
{
    return std::time(nullptr);
}

} // namespace kxra::platform
