// Raising the calling thread's scheduling priority: the one per-system piece of WorkerThread.
#pragma once

namespace platform {

// Highest: two levels above normal. TimeCritical: that, and the real-time round-robin class at
// its lowest priority, for a thread that mostly sleeps and must wake on time. Each when the
// system allows it (privilege or limits), silently normal otherwise.
enum class ThreadPriority { Normal, Highest, TimeCritical };

void RaiseThisThread(ThreadPriority priority);

} // namespace platform
