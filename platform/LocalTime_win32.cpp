#include "platform/LocalTime.h"

#include <windows.h>

namespace platform {

// The precise system clock (GetLocalTime ticks in the scheduler's steps), in local time.
LocalTime ReadLocalTime()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    FILETIME local{};
    SYSTEMTIME fields{};
    if (!FileTimeToLocalFileTime(&now, &local) || !FileTimeToSystemTime(&local, &fields))
        GetLocalTime(&fields);
    return LocalTime{fields.wHour, fields.wMinute, fields.wSecond, fields.wMilliseconds};
}

} // namespace platform
