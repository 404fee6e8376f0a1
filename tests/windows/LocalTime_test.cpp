// Local time on Windows: the zone's offset is kept per quarter hour, so a reading must show what
// Windows itself makes of it, on either side of a summer-time change and of midnight too. The test
// runs in a zone with summer time (TZ=Europe/Berlin, cmake/Windows.cmake), which Wine takes from
// the host.
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace {

constexpr int64_t kSecond = 1'000'000;

// What Windows shows for `unixMicroseconds`, asked directly.
LocalTime AskWindows(int64_t unixMicroseconds)
{
    const int64_t steps = unixMicroseconds * 10 + 116'444'736'000'000'000;
    const FILETIME utc{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&utc, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    return LocalTime{local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

TEST(LocalTimeWin32, ShowsWhatWindowsShowsAcrossSummerTimeChangesAndMidnight)
{
    // 2026-03-29 01:00 UTC and 2026-10-25 01:00 UTC: Europe's summer time begins and ends.
    const int64_t springChange = int64_t{1'774'746'000} * kSecond;
    const int64_t autumnChange = int64_t{1'792'890'000} * kSecond;
    const int64_t localMidnight = int64_t{1'781'042'400} * kSecond; // 2026-06-09 22:00 UTC
    for (const int64_t around : {springChange, autumnChange, localMidnight, int64_t{0}}) {
        // Back and forth over the change, within a quarter hour and across it.
        for (const int64_t offset : {int64_t{-1}, int64_t{1}, -900 * kSecond - 1, 900 * kSecond, 59 * kSecond + 999'999, -3600 * kSecond}) {
            const int64_t instant = around + offset;
            const LocalTime shown = platform::ToLocalTime(platform::WallTime{instant});
            const LocalTime expected = AskWindows(instant);
            EXPECT_EQ(shown.hour, expected.hour) << instant;
            EXPECT_EQ(shown.minute, expected.minute) << instant;
            EXPECT_EQ(shown.second, expected.second) << instant;
            EXPECT_EQ(shown.millisecond, expected.millisecond) << instant;
        }
    }
    // The zone is one with summer time: the two changes show different offsets.
    EXPECT_NE(AskWindows(springChange - kSecond).hour + 1, AskWindows(springChange + kSecond).hour)
        << "TZ was not taken: the changes above were not tested";
}

} // namespace
