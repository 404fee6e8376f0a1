#include "platform/LocalTime.h"

#include <windows.h>

#include <cstdint>

namespace platform {

namespace {
// FILETIME counts 100 ns steps from 1601-01-01 UTC.
constexpr int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;

// The zone's offset from UTC at `unixMicroseconds`, by its rule for that date (summer time
// included), not today's offset.
bool ZoneOffsetAt(int64_t unixMicroseconds, int64_t& offsetMicroseconds)
{
    const int64_t steps = unixMicroseconds * 10 + kUnixEpochInFileTime;
    const FILETIME utc{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    FILETIME localTime{};
    if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) ||
        !SystemTimeToFileTime(&local, &localTime))
        return false;
    const int64_t localSteps = (int64_t{localTime.dwHighDateTime} << 32) | localTime.dwLowDateTime;
    offsetMicroseconds = (localSteps - steps) / 10;
    return true;
}

} // namespace

// The precise system clock (GetSystemTimeAsFileTime ticks in the scheduler's steps).
WallTime ReadWallClock()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t steps = (int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return WallTime{(steps - kUnixEpochInFileTime) / 10};
}

// Asking Windows for the zone's rule costs a file read under Wine on every call (a frame each), and
// zones change their offset only at a whole quarter hour: each thread keeps the offset of the
// quarter hour it converted last.
LocalTime ToLocalTime(WallTime time)
{
    constexpr int64_t kQuarterHour = 15 * 60 * int64_t{1'000'000};
    constexpr int64_t kDay = 24 * 60 * 60 * int64_t{1'000'000};
    auto floorDiv = [](int64_t value, int64_t step) { return value / step - (value % step < 0 ? 1 : 0); };
    thread_local int64_t cachedQuarter = INT64_MIN;
    thread_local int64_t cachedOffset = 0;
    const int64_t quarter = floorDiv(time.unixMicroseconds, kQuarterHour);
    if (quarter != cachedQuarter) {
        if (!ZoneOffsetAt(quarter * kQuarterHour, cachedOffset))
            return LocalTime{};
        cachedQuarter = quarter;
    }
    const int64_t local = time.unixMicroseconds + cachedOffset;
    const int64_t ofDay = local - floorDiv(local, kDay) * kDay;
    const auto milliseconds = static_cast<int>(ofDay / 1000);
    return LocalTime{milliseconds / 3'600'000, milliseconds / 60'000 % 60, milliseconds / 1000 % 60, milliseconds % 1000};
}

} // namespace platform
