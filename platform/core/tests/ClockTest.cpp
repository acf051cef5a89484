/*
 * Checks that the real clock runs on through a sleep and the manual one moves only by its calls.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, MonotonicAdvancesAcrossSleep) {
    auto a = kiv::MonotonicMs();
    kiv::SleepMs(5);
    auto b = kiv::MonotonicMs();
    EXPECT_GE(b - a, 5u);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    kiv::ManualClock c;
    EXPECT_EQ(c.NowMs(), 0u);
    c.SleepMs(100);
    c.Advance(23);
    EXPECT_EQ(c.NowMs(), 123u);
}
