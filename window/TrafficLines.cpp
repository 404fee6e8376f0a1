/*
 * Formats log lines and counter texts in fixed stack buffers. Sent and received frames share one
 * formatter and differ only in the arrow; a failed send shares just the line head and ends in a
 * reason text. No state is kept between calls, so threads can format at the same time.
 */
#include "window/TrafficLines.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// Longest frame line: 20-digit count, time, ID:0xFFFFFFFF, three 5-digit fields, 8 data bytes.
constexpr size_t kLineCapacity = 160;

// "%I64u %02d:%02d:%02d:%03d <arrow> "; returns the length written.
int WriteLineHead(char* buffer, size_t capacity, uint64_t count, const LocalTime& time, const char* arrow)
{
    return std::snprintf(buffer, capacity, "%" PRIu64 " %02d:%02d:%02d:%03d %s ", count, time.hour, time.minute,
                         time.second, time.millisecond, arrow);
}

QString FrameLine(uint64_t count, const LocalTime& time, const CAN_Message& message, const char* arrow)
{
    char buffer[kLineCapacity];
    int length = WriteLineHead(buffer, sizeof buffer, count, time, arrow);
    // snprintf returns the length the full text needs even when it cuts it, so the running length
    // holds only while the line fits; a longer format needs a larger kLineCapacity.
    length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length),
                            "ID:0x%X IDE:%d RTR:%d DLC:%d DATA: ", message.ID, message.IDE, message.RTR, message.DLC);
    // The DLC is printed as given but caps the bytes read at 8: a DLC of 12 shows "DLC:12" and
    // eight bytes, 0 shows none.
    const int bytes = std::min<int>(message.DLC, 8);
    for (int i = 0; i < bytes; ++i)
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), "0x%02X ",
                                message.Data[i]);
    return QString::fromLatin1(buffer, length);
}

const char* SendFailureText(int result)
{
    switch (result) {
    case 0:
        return "Transmit Fail!!!";
    case 2:
        return "Transmit Pending!!!";
    case 3:
        return "Transmit Buffer full!!!";
    default:
        return "Can't send message!!!";
    }
}

} // namespace

QString DllVersionLine(int major, int minor)
{
    return QString::asprintf("DLL ver %d.%d", major, minor);
}

QString FrameSentLine(uint64_t count, const LocalTime& time, const CAN_Message& message)
{
    return FrameLine(count, time, message, "==>");
}

QString FrameReceivedLine(uint64_t count, const LocalTime& time, const CAN_Message& message)
{
    return FrameLine(count, time, message, "<==");
}

QString SendFailureLine(uint64_t count, const LocalTime& time, int result)
{
    char buffer[kLineCapacity];
    const int length = WriteLineHead(buffer, sizeof buffer, count, time, "==>");
    return QString::fromLatin1(buffer, length) + QLatin1String(SendFailureText(result));
}

QString CounterText(uint64_t value)
{
    // The largest 64-bit value takes 20 digits, 21 characters with the terminator.
    char buffer[24];
    const int length = std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
    return QString::fromLatin1(buffer, length);
}
