#include "platform/LocalTime.h"

#include <windows.h>

namespace platform {

namespace {
// FILETIME counts 100 ns steps from 1601-01-01 UTC.
constexpr int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;
} // namespace

// The precise system clock (GetSystemTimeAsFileTime ticks in the scheduler's steps).
WallTime ReadWallClock()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t steps = (int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return WallTime{(steps - kUnixEpochInFileTime) / 10};
}

LocalTime ToLocalTime(WallTime time)
{
    const int64_t steps = time.unixMicroseconds * 10 + kUnixEpochInFileTime;
    FILETIME utc{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    // The zone's rule for that date (summer time included), not today's offset.
    if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return LocalTime{};
    return LocalTime{local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

} // namespace platform
