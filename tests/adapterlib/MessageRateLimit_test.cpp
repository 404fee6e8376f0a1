// The limit on a plugin's log lines: a burst passes, the rest of the interval is held back, and
// the next line that passes says how many were.
#include "adapterlib/device/MessageRateLimit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(MessageRateLimit, ABurstPassesThenLinesAreHeldUntilTheIntervalEnds)
{
    MessageRateLimit limit(3, 10s);
    const auto start = MessageRateLimit::Clock::now();
    for (int i = 0; i < 3; ++i) {
        const auto verdict = limit.offer(start + std::chrono::milliseconds(i));
        EXPECT_TRUE(verdict.print) << i;
        EXPECT_EQ(verdict.leftOut, 0u) << i;
    }
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(limit.offer(start + 9s).print) << i;
    const auto next = limit.offer(start + 10s);
    EXPECT_TRUE(next.print);
    EXPECT_EQ(next.leftOut, 1000u);
    EXPECT_EQ(limit.offer(start + 10s).leftOut, 0u);
}

TEST(MessageRateLimit, AnEndlessStreamPrintsABoundedNumberOfLinesPerInterval)
{
    MessageRateLimit limit(20, 10s);
    const auto start = MessageRateLimit::Clock::now();
    int printed = 0;
    for (int i = 0; i < 1'000'000; ++i)  // a million lines over 100 s
        printed += limit.offer(start + std::chrono::microseconds(i * 100)).print;
    EXPECT_EQ(printed, 10 * 20);
}

} // namespace
