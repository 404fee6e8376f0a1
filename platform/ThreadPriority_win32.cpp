#include "platform/ThreadPriority.h"

#include <windows.h>

namespace platform {

// Highest is two levels above normal. Time-critical runs ahead of every other thread of the
// process's class; it suits a thread that mostly sleeps and must wake on time.
void RaiseThisThread(ThreadPriority priority)
{
    switch (priority) {
    case ThreadPriority::Normal: break;
    case ThreadPriority::Highest: SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST); break;
    case ThreadPriority::TimeCritical: SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); break;
    }
}

} // namespace platform
