#include "platform/fake/fake_clock.h"

namespace kxra::platform {

void FakeClock::sleepMs(std::uint64_t ms)
{
    m_nowMs += ms;
    m_sleeps.push_back(ms);
    if (m_hook)
        m_hook(ms);
}

} // namespace kxra::platform
