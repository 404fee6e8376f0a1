#include "platform/TimerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::NextTickDue;
using platform::TimerThread;

namespace {

struct DueCase {
    int due, now, next; // ms on the grid of a 10 ms period
};

class NextTickDueTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(NextTickDueTest, IsTheNextGridTimeNotYetPast)
{
    const Clock::time_point zero{};
    const DueCase& c = GetParam();
    EXPECT_EQ(NextTickDue(zero + std::chrono::milliseconds(c.due), zero + std::chrono::milliseconds(c.now), 10ms),
              zero + std::chrono::milliseconds(c.next));
}

INSTANTIATE_TEST_SUITE_P(Grid, NextTickDueTest,
                         ::testing::Values(DueCase{10, 12, 20}, DueCase{10, 20, 20}, DueCase{10, 21, 30},
                                           DueCase{10, 45, 50}, DueCase{10, 50, 50}, DueCase{10, 5, 20},
                                           DueCase{10, 10, 20}, DueCase{1000, 100000, 100000}));

// Ticks run on the timer's own thread, one after another, until Stop; none runs after it.
TEST(TimerThread, TicksOnItsOwnThreadUntilStopped)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ticks{0};
    std::atomic<int> concurrent{0}, overlaps{0};
    auto timer = TimerThread::Start(1ms, [&] {
        overlaps += concurrent.fetch_add(1) > 0 ? 1 : 0;
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(2ms); // longer than the period
        ++ticks;
        --concurrent;
    });
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Period(), 1ms);
    const auto giveUp = Clock::now() + 20s;
    while (ticks < 5 && Clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    timer->Stop();
    const int atStop = ticks;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), atStop);
    EXPECT_GE(atStop, 5);
    EXPECT_EQ(overlaps.load(), 0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(TimerThread, PeriodIsAtLeastOneMillisecond)
{
    auto timer = TimerThread::Start(0ms, [] {});
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Period(), 1ms);
}

// A long period's first tick is far away: Stop does not wait for it, and it never comes.
TEST(TimerThread, StopEndsALongWaitAtOnce)
{
    std::atomic<int> ticks{0};
    auto timer = TimerThread::Start(std::chrono::milliseconds(0x7FFFFFFF), [&] { ++ticks; });
    ASSERT_NE(timer, nullptr);
    const auto start = Clock::now();
    timer.reset();
    EXPECT_LT(Clock::now() - start, 900ms); // well inside the stop wait: the thread was woken
    EXPECT_EQ(ticks.load(), 0);
}

} // namespace
