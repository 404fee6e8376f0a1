#include "adapterlib/device/BusThreadPriority.h"

#include <pthread.h>
#include <sched.h>

void raiseBusThreadPriority()
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);  // refused without the privilege
}
