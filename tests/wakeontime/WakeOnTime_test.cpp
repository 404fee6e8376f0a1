// What a thread that must wake on time gets, run as an ordinary account by wake_on_time_test.sh:
// EXPECTED_WAKE_ON_TIME=RealtimeKit beside RealtimeKit on a bus of its own, where the account may
// not take real-time priority itself; =fallback with no system bus at all. In both, the Auto Send
// timer's priority (platform::RaiseThisThread) and the simulated bus's thread in the library.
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

TEST(WakeOnTime, TheAutoSendTimersPriorityIsTheOneGranted)
{
    int policy = -1;
    std::thread([&] {
        platform::RaiseThisThread(platform::ThreadPriority::TimeCritical);
        policy = PolicyOf(0);
    }).join();
    EXPECT_EQ(policy, ExpectsRealtimeKit() ? SCHED_RR : SCHED_OTHER);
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
