// Raising the calling thread's scheduling priority: the one per-system piece of WorkerThread.
#pragma once

namespace platform {

// Highest: two levels above normal. TimeCritical: that, and the real-time round-robin class at
// its lowest priority, for a thread that mostly sleeps and must wake on time; where the system
// refuses the real-time class, the shortest slice of the normal one, which lets it run as soon
// as it wakes. Each when the system allows it (privilege or limits), silently normal otherwise.
enum class ThreadPriority { Normal, Highest, TimeCritical };

void RaiseThisThread(ThreadPriority priority);

} // namespace platform
