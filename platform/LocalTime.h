// The wall clock's local time, read once per traffic line.
#pragma once

struct LocalTime {
    int hour = 0;        // 0 to 23
    int minute = 0;
    int second = 0;
    int millisecond = 0; // 0 to 999
};

namespace platform {
LocalTime ReadLocalTime();
}
