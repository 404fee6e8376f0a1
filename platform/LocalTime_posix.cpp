#include "platform/LocalTime.h"

#include <ctime>

namespace platform {

WallTime ReadWallClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return WallTime{int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000};
}

LocalTime ToLocalTime(WallTime time)
{
    // Floor division: a time before 1970 still has microseconds 0 to 999,999.
    int64_t seconds = time.unixMicroseconds / 1'000'000;
    int64_t microseconds = time.unixMicroseconds % 1'000'000;
    if (microseconds < 0) {
        microseconds += 1'000'000;
        --seconds;
    }
    // Frames come many to a second: the zone's conversion runs once per second shown.
    thread_local time_t lastSecond = -1;
    thread_local tm lastLocal{};
    const auto second = static_cast<time_t>(seconds);
    if (second != lastSecond) {
        localtime_r(&second, &lastLocal);
        lastSecond = second;
    }
    return LocalTime{lastLocal.tm_hour, lastLocal.tm_min, lastLocal.tm_sec, static_cast<int>(microseconds / 1000)};
}

} // namespace platform
