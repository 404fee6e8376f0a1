#include "adapterlib/device/BusThreadPriority.h"

#include "platform/WakeOnTime.h"

// Woken on time, a frame sent waits for its acknowledgement about as long as it takes on the wire.
void raiseBusThreadPriority() { platform::AskToWakeOnTime(); }
