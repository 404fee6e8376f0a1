/*
 * Starts small callables on platform::WorkerThread and checks, through the handle that Start
 * returns, how the end is reported and which nice value the thread runs at; the LocalTime tests
 * then compare platform::ToLocalTime with localtime_r. The priority tests read the nice value
 * inside the worker and pass it back in an atomic, which is looked at after WaitForEnd has
 * confirmed the end. The 10 s waits are upper limits for a busy machine, not expected durations.
 */
#include "platform/WorkerThread.h"
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::WorkerThread;

namespace {

int NiceOfThisThread()
{
    // Linux keeps a nice value per thread, so the thread id gives the caller's own value; the
    // process id would give the main thread's.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether a thread of this process may lower its nice value (raise its priority) by two.
bool MayRaisePriority()
{
    // The attempt runs on a thread of its own because a successful change sticks to the thread
    // that made it; the caller's nice value stays as it was for the comparison.
    return std::async(std::launch::async, [] {
               return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceOfThisThread() - 2) == 0;
           }).get();
}

} // namespace

TEST(WorkerThread, WaitForEndTimesOutWhileRunningThenSeesTheEnd)
{
    std::promise<void> release;
    // A shared future can be copied into the callable. The worker cannot end before set_value, so
    // both "not ended" checks hold however slow the machine is.
    auto released = release.get_future().share();
    auto worker = WorkerThread::Start([released] { released.wait(); }, WorkerThread::Priority::Normal);
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(worker->WaitForEnd(50ms));
    EXPECT_FALSE(worker->HasEnded());
    release.set_value();
    EXPECT_TRUE(worker->WaitForEnd(10s));
    EXPECT_TRUE(worker->HasEnded());
}

TEST(WorkerThread, HandleStaysUsableAfterTheThreadReleasedItself)
{
    std::atomic<bool> ran{false};
    auto worker = WorkerThread::Start([&] { ran = true; }, WorkerThread::Priority::Normal);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitForEnd(10s));
    std::this_thread::sleep_for(20ms); // let the detached thread finish releasing itself
    EXPECT_TRUE(ran);
    EXPECT_TRUE(worker->HasEnded());
    // Once the thread has ended, a zero timeout still reports the end, so WaitForEnd(0ms) works as
    // a poll.
    EXPECT_TRUE(worker->WaitForEnd(0ms));
}

TEST(WorkerThread, HighestRunsTwoNiceLevelsAboveTheStarterWhenAllowed)
{
    const int starterNice = NiceOfThisThread();
    const bool allowed = MayRaisePriority();
    std::atomic<int> workerNice{0};
    auto worker = WorkerThread::Start([&] { workerNice = NiceOfThisThread(); }, WorkerThread::Priority::Highest);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitForEnd(10s));
    // A starter at nice 0 expects -2 where raising is allowed and 0 where it is not: a refused
    // raise must still leave a running worker.
    EXPECT_EQ(workerNice.load(), allowed ? starterNice - 2 : starterNice);
}

TEST(WorkerThread, NormalKeepsTheStartersPriority)
{
    const int starterNice = NiceOfThisThread();
    std::atomic<int> workerNice{0};
    auto worker = WorkerThread::Start([&] { workerNice = NiceOfThisThread(); }, WorkerThread::Priority::Normal);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitForEnd(10s));
    EXPECT_EQ(workerNice.load(), starterNice);
}

TEST(LocalTime, MatchesTheWallClock)
{
    // The reading is taken between two calls of time(), so its second must lie between theirs.
    // From 23:59:59 to 00:00:00 the seconds of the day fall from 86399 to 0, and the range check
    // is skipped.
    const std::time_t before = std::time(nullptr);
    const LocalTime now = platform::ToLocalTime(platform::ReadWallClock());
    const std::time_t after = std::time(nullptr);
    std::tm low{}, high{};
    localtime_r(&before, &low);
    localtime_r(&after, &high);
    const int seconds = (now.hour * 60 + now.minute) * 60 + now.second;
    const int lowSeconds = (low.tm_hour * 60 + low.tm_min) * 60 + low.tm_sec;
    const int highSeconds = (high.tm_hour * 60 + high.tm_min) * 60 + high.tm_sec;
    if (highSeconds >= lowSeconds) { // not across midnight
        EXPECT_GE(seconds, lowSeconds);
        EXPECT_LE(seconds, highSeconds);
    }
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

// One reading gives the record's microseconds and the log's local time cut to the millisecond.
TEST(LocalTime, IsTheReadingInTheLocalZoneCutToTheMillisecond)
{
    // 123,999 microseconds give 123 ms, not 124, and 999,999 do not carry into the next second.
    // For -1 the division must round down, to second -1 and 999 ms; cutting towards zero would
    // give second 0 and 0 ms.
    const struct {
        int64_t microseconds;
        time_t second;
        int millisecond;
    } cases[] = {
        {1'700'000'000'123'999, 1'700'000'000, 123},
        {1'700'000'000'000'000, 1'700'000'000, 0},
        {1'700'000'000'999'999, 1'700'000'000, 999},
        {-1, -1, 999}, // before 1970: still the second it lies in
    };
    for (const auto& c : cases) {
        std::tm local{};
        localtime_r(&c.second, &local);
        const LocalTime shown = platform::ToLocalTime(platform::WallTime{c.microseconds});
        EXPECT_EQ(shown.hour, local.tm_hour) << c.microseconds;
        EXPECT_EQ(shown.minute, local.tm_min) << c.microseconds;
        EXPECT_EQ(shown.second, local.tm_sec) << c.microseconds;
        EXPECT_EQ(shown.millisecond, c.millisecond) << c.microseconds;
    }
}

