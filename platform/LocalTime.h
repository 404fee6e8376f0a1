// The wall clock, read once per frame event: the log shows the reading as local time with
// milliseconds, the traffic record as Unix time with microseconds, so both name the same instant.
#pragma once

#include <cstdint>

struct LocalTime {
    int hour = 0;        // 0 to 23
    int minute = 0;
    int second = 0;
    int millisecond = 0; // 0 to 999
};

namespace platform {

// One reading of the wall clock: microseconds since the Unix epoch (1970-01-01 00:00:00 UTC).
struct WallTime {
    int64_t unixMicroseconds = 0;
};

WallTime ReadWallClock();
// The reading in the local time zone, cut to the millisecond.
LocalTime ToLocalTime(WallTime time);

} // namespace platform
