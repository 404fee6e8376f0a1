// What the program does with its process: how a termination signal ends it, and the standard
// descriptors it was started without. One implementation per OS (ProcessSignals_posix.cpp).
#pragma once

#include <chrono>
#include <functional>

// The longest a termination signal takes to end the program, whatever `beforeEnd` does.
inline constexpr std::chrono::milliseconds kSignalEndsWithin{2000};

// SIGINT, SIGTERM and SIGHUP: `beforeEnd` runs on a thread of its own and should be done by the
// deadline it gets; then the process ends as the signal would have ended it, and no later than
// kSignalEndsWithin after the signal. Call before starting threads that are to leave these
// signals to it: they inherit the blocking.
void EndOnTerminationSignals(std::function<void(std::chrono::steady_clock::time_point deadline)> beforeEnd);

// Descriptors 0, 1 and 2 the program was started without are opened on the null device, so that
// no file, socket or X connection opened later takes their number and gets what is meant for them.
void FillClosedStandardDescriptors();
