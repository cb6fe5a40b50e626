#include "platform/fake/fake_clock.h"
#include "platform/system_clock.h"

#include <gtest/gtest.h>

using namespace kxra::platform;

TEST(FakeClock, SleepAdvancesVirtualTimeAndRecordsTheWait)
{
    FakeClock clock(1000);
    clock.sleepMs(600);
    clock.sleepMs(2000);
    EXPECT_EQ(clock.nowMs(), 2600u);
    EXPECT_EQ(clock.wallTime(), 1002);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::uint64_t> { 600, 2000 }));
}

TEST(SystemClock, SleepWaitsAtLeastTheTimeAsked)
{
    SystemClock clock;
    auto before = clock.nowMs();
    clock.sleepMs(20);
    EXPECT_GE(clock.nowMs() - before, 20u);
}
