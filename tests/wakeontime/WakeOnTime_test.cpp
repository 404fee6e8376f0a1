// What a thread that must wake on time gets, run as an ordinary account by wake_on_time_test.sh:
// EXPECTED_WAKE_ON_TIME=RealtimeKit beside RealtimeKit on a bus of its own, where the account may
// not take real-time priority itself; =fallback with no system bus at all. In both, the Auto Send
// timer's priority (platform::RaiseThisThread) and the simulated bus's thread in the library.
// Single tests run alone in processes of their own for =silent and =RealtimeKitLimit.
#include "adapter/QDM2600_BEX_CAN.h"
#include "platform/ThreadPriority.h"
#include "platform/WakeOnTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

bool ExpectsRealtimeKit()
{
    const char* expected = std::getenv("EXPECTED_WAKE_ON_TIME");
    return expected != nullptr && std::string(expected) == "RealtimeKit";
}

int PolicyOf(pid_t thread) { return sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK; }

// The threads of this process in the real-time round-robin class.
int RoundRobinThreads()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (const dirent* entry = readdir(tasks)) {
        const int thread = std::atoi(entry->d_name);
        if (thread > 0 && PolicyOf(thread) == SCHED_RR)
            ++count;
    }
    closedir(tasks);
    return count;
}

TEST(WakeOnTime, TheAccountTakesNoRealTimePriorityItself)
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    EXPECT_NE(sched_setscheduler(0, SCHED_RR, &parameters), 0) << "run as an account without real-time priority";
}

TEST(WakeOnTime, AThreadGetsRealTimeFromRealtimeKitOrFallsBackToTheNormalClass)
{
    platform::WakeOnTime got{};
    int policy = -1;
    std::thread([&] {
        got = platform::AskToWakeOnTime();
        policy = PolicyOf(0);
    }).join();
    if (ExpectsRealtimeKit()) {
        EXPECT_EQ(got, platform::WakeOnTime::RealtimeKit) << platform::Describe(got);
        EXPECT_EQ(policy, SCHED_RR);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
        EXPECT_LE(limit.rlim_max, 200'000U) << "RealtimeKit grants only under a real-time CPU limit";
    } else {
        EXPECT_TRUE(got == platform::WakeOnTime::ShortSlice || got == platform::WakeOnTime::Normal)
            << platform::Describe(got);
        EXPECT_EQ(policy, SCHED_OTHER);
    }
}

// The timer goes on at once with the shortest slice; RealtimeKit's class comes when it answers
// (within the exchange's second), and without RealtimeKit the slice stays.
TEST(WakeOnTime, TheAutoSendTimersPriorityIsTheOneGranted)
{
    int policyLater = -1;
    std::thread([&] {
        platform::RaiseThisThread(platform::ThreadPriority::TimeCritical);
        // Without RealtimeKit: past the exchange's longest, so a late grant would show.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ExpectsRealtimeKit() ? 5000 : 1500);
        while (PolicyOf(0) != SCHED_RR && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        policyLater = PolicyOf(0);
    }).join();
    EXPECT_EQ(policyLater, ExpectsRealtimeKit() ? SCHED_RR : SCHED_OTHER);
}

// Auto Send stopped at once: its timer thread has ended before RealtimeKit acts on it, and
// RealtimeKit refuses it. That says nothing of the next thread, which still gets the class.
TEST(WakeOnTime, ARefusalForAThreadThatHasEndedStopsNoLaterGrant)
{
    if (!ExpectsRealtimeKit())
        GTEST_SKIP() << "needs RealtimeKit (EXPECTED_WAKE_ON_TIME=RealtimeKit)";
    std::thread([] { platform::RaiseThisThread(platform::ThreadPriority::TimeCritical); }).join();
    platform::WakeOnTime got{};
    int policy = -1;
    std::thread([&] {
        got = platform::AskToWakeOnTime(); // after the ended thread's exchange: one at a time
        policy = PolicyOf(0);
    }).join();
    EXPECT_EQ(got, platform::WakeOnTime::RealtimeKit) << platform::Describe(got);
    EXPECT_EQ(policy, SCHED_RR);
}

// Run alone in a process of its own beside a RealtimeKit that lets a user make only a few requests
// in a burst of 5 s (EXPECTED_WAKE_ON_TIME=RealtimeKitLimit): its refusal at that limit, of a
// thread that is still there, holds for kRealtimeKitRefusalLasts: threads started within it do not
// ask, even once RealtimeKit would grant again; one started after it gets the class again.
TEST(WakeOnTime, ARefusalAtRealtimeKitsLimitHoldsOnlyForAWhile)
{
    const char* expected = std::getenv("EXPECTED_WAKE_ON_TIME");
    if (expected == nullptr || std::string(expected) != "RealtimeKitLimit")
        GTEST_SKIP() << "needs RealtimeKit with a low limit (EXPECTED_WAKE_ON_TIME=RealtimeKitLimit)";
    const auto askOnANewThread = [] {
        platform::WakeOnTime got{};
        std::thread([&] { got = platform::AskToWakeOnTime(); }).join();
        return got;
    };
    constexpr int kMostAsks = 10;
    int granted = 0;
    while (granted < kMostAsks && askOnANewThread() == platform::WakeOnTime::RealtimeKit)
        ++granted;
    ASSERT_LT(granted, kMostAsks) << "RealtimeKit granted every request: its limit was not reached";
    ASSERT_GT(granted, 0) << "RealtimeKit granted nothing";
    const auto refused = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(6)); // past RealtimeKit's burst
    EXPECT_NE(askOnANewThread(), platform::WakeOnTime::RealtimeKit) << "the refusal did not hold";
    std::this_thread::sleep_until(refused + platform::kRealtimeKitRefusalLasts + std::chrono::seconds(1));
    EXPECT_EQ(askOnANewThread(), platform::WakeOnTime::RealtimeKit) << "the refusal held for good";
}

// Run alone in a process of its own beside a bus that accepts and never answers
// (EXPECTED_WAKE_ON_TIME=silent): asking takes the exchange's whole second, which the timer's
// first ticks must not wait for.
TEST(WakeOnTime, TheAutoSendTimerDoesNotWaitForAnAnswer)
{
    const char* expected = std::getenv("EXPECTED_WAKE_ON_TIME");
    if (expected == nullptr || std::string(expected) != "silent")
        GTEST_SKIP() << "needs a bus that never answers (EXPECTED_WAKE_ON_TIME=silent)";
    std::chrono::steady_clock::duration raising{};
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        platform::RaiseThisThread(platform::ThreadPriority::TimeCritical);
        raising = std::chrono::steady_clock::now() - start;
    }).join();
    // The exchange it would otherwise wait for lasts 1000 ms.
    EXPECT_LT(raising, std::chrono::milliseconds(500));
    // An ask that waits meanwhile learns that exchange's outcome instead of asking again (the
    // script counts the bus's connections).
    platform::WakeOnTime got{};
    std::thread([&] { got = platform::AskToWakeOnTime(); }).join();
    EXPECT_NE(got, platform::WakeOnTime::RealtimeKit);
}

// The bus thread asks as it starts, which may be after CAN_Connect has returned.
TEST(WakeOnTime, TheSimulatedBusThreadGetsItToo)
{
    setenv("QDM2600_BEX_CAN_BUS", "sim:load=100", 1);
    const int before = RoundRobinThreads();
    ASSERT_EQ(CAN_Connect(kChannelCan1), 1);
    const int expected = before + (ExpectsRealtimeKit() ? 1 : 0);
    int during = RoundRobinThreads();
    for (int wait = 0; wait < 50 && during != expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        during = RoundRobinThreads();
    }
    if (!ExpectsRealtimeKit()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its start is over
        during = RoundRobinThreads();
    }
    CAN_Disconnect();
    EXPECT_EQ(during, expected);
}

} // namespace
