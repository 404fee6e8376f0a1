#include "adapterlib/device/BusThreadPriority.h"

#include "platform/ShortSlice.h"

#include <pthread.h>
#include <sched.h>

void raiseBusThreadPriority()
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    // Refused without the privilege: then woken on time at least, so that a frame sent waits for
    // its acknowledgement about as long as it takes on the wire.
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) != 0)
        platform::AskForShortSlice();
}
