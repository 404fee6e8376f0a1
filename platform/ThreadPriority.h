// Raising the calling thread's scheduling priority: the one per-system piece of WorkerThread.
#pragma once

namespace platform {

// Highest: two levels above normal. TimeCritical: that, and for a thread that mostly sleeps and
// must wake on time, the real-time round-robin class at its lowest priority, from RealtimeKit
// where the account may not take it itself (the thread goes on with the normal class's shortest
// slice until RealtimeKit answers), else that slice (on Linux: platform/WakeOnTime.h). Each when
// the system allows it, silently normal otherwise.
enum class ThreadPriority { Normal, Highest, TimeCritical };

void RaiseThisThread(ThreadPriority priority);

} // namespace platform
