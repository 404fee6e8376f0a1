/*
 * Raises whichever thread calls it, so the bus thread calls it itself.
 */
#include "adapterlib/device/BusThreadPriority.h"

#include <windows.h>

void raiseBusThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}
