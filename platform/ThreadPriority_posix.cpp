#include "platform/ThreadPriority.h"

#include "platform/WakeOnTime.h"

#include <cerrno>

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

} // namespace

void RaiseThisThread(ThreadPriority priority)
{
    if (priority != ThreadPriority::Normal)
        RaiseThisThreadTwoLevels();
    if (priority != ThreadPriority::TimeCritical)
        return;
    // Wake-ups at the time asked for, not up to 50 us later to be merged with others.
    prctl(PR_SET_TIMERSLACK, 1UL);
    AskToWakeOnTimeWithoutWaiting();
}

} // namespace platform
