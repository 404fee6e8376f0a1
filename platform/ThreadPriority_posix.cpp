#include "platform/ThreadPriority.h"

#include "platform/ShortSlice.h"

#include <cerrno>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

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
