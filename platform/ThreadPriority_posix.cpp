#include "platform/ThreadPriority.h"

#include <cerrno>
#include <cstdint>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The shortest slice the fair scheduler grants on request.
constexpr std::uint64_t kShortSliceNs = 100'000;

// The kernel's struct sched_attr, whose header clashes with the C library's sched.h.
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtimeNs;
    std::uint64_t deadlineNs;
    std::uint64_t periodNs;
};

// Two nice levels above the thread's current one. Without the privilege the thread simply stays at
// normal priority.
void RaiseThisThreadTwoLevels()
{
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, nice - 2);
}

// The lowest real-time priority already runs ahead of every normal thread; a thread that blocks
// after a short piece of work cannot starve them (and the kernel keeps them a share regardless).
bool EnterRealTimeRoundRobin()
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
}

// Without the real-time class: a thread of the fair class that asks for a short slice runs at once
// when it wakes, ahead of a busy thread whose slice (3 ms on a many-core machine) has not run out,
// which it would wait for otherwise. Any account may ask; kernels before 6.12 ignore the request.
void AskForShortSlice()
{
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = nice;
    attributes.runtimeNs = kShortSliceNs;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace

void RaiseThisThread(ThreadPriority priority)
{
    if (priority != ThreadPriority::Normal)
        RaiseThisThreadTwoLevels();
    if (priority != ThreadPriority::TimeCritical)
        return;
    // Wake-ups at the time asked for, not up to 50 us later to be merged with others.
    prctl(PR_SET_TIMERSLACK, 1UL);
    if (!EnterRealTimeRoundRobin())
        AskForShortSlice();
}

} // namespace platform
