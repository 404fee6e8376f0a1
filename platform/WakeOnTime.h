// For a thread that mostly sleeps and must run the moment it wakes (the Auto Send timer, the
// simulated bus): the best scheduling the system gives the calling thread, tried in turn.
//   1. The real-time round-robin class at its lowest priority, where the account may (root,
//      CAP_SYS_NICE, an rtprio limit).
//   2. The same granted by RealtimeKit over the system D-Bus, as desktops give it to their sound
//      servers: for an ordinary account in a desktop session; the exchange takes 1 s at most, and
//      once it found no RealtimeKit or no answer, the process does not ask again, and after a
//      refusal not for kRealtimeKitRefusalLasts (a refusal for a thread that ended meanwhile
//      does not count).
//      The process's real-time CPU limit (RLIMIT_RTTIME, soft and hard) is lowered to the 200 ms
//      RealtimeKit asks for first: for the whole process, its children too, and for good. A
//      real-time thread that then runs 200 ms without sleeping is killed with the process; ours
//      sleep between ticks and passes.
//   3. The normal class's shortest slice (Linux 6.12+, any account): woken, the thread runs at
//      once instead of waiting out a busy thread's slice, though with no larger share of the CPU.
// Linux only; shared with the adapter library.
#pragma once

#include <chrono>

namespace platform {

// How long a refusal by RealtimeKit holds for the process. It may be the desktop's policy, but also
// one of RealtimeKit's limits that pass: on requests by one user (25 in 20 s unless its daemon is
// told otherwise, from all of the user's programs) or on the threads it serves at once. Threads
// started this long after a refusal ask again.
inline constexpr auto kRealtimeKitRefusalLasts = std::chrono::seconds(20);

// What the calling thread got; Normal when the system gave none of them.
enum class WakeOnTime { RealTime, RealtimeKit, ShortSlice, Normal };

WakeOnTime AskToWakeOnTime();

// The same without waiting for RealtimeKit: the calling thread has the shortest slice at once, and
// the real-time class once RealtimeKit grants it, asked meanwhile by a short-lived thread of its
// own. For a thread whose first wake-up is due sooner than the exchange may take (Auto Send's
// timer, whose first tick is one period after the click).
void AskToWakeOnTimeWithoutWaiting();

// "real-time class", "real-time class from RealtimeKit", "shortest slice", "normal".
const char* Describe(WakeOnTime wakeOnTime);

} // namespace platform
