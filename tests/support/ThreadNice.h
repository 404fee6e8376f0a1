// The calling thread's nice value, and what a thread that raises itself two levels should get.
#pragma once

#include <future>

#include <sys/resource.h>
#include <unistd.h>

inline int NiceOfThisThread()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The nice value of a thread started from this one that raises itself two levels when the system
// allows it (tried on a thread of its own), and stays at this one's otherwise.
inline int NiceOfARaisedThread()
{
    const int here = NiceOfThisThread();
    const bool allowed = std::async(std::launch::async, [] {
                             return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceOfThisThread() - 2) == 0;
                         }).get();
    return allowed ? here - 2 : here;
}
