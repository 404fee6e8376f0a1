/*
 * Builds the log's lines and the counter texts in a buffer on the stack. Each function ends in
 * Line, which lends a writer on that buffer to the caller's lambda and returns what was written as
 * a string. Sent and received frames differ only in the arrow passed to FrameLine, and
 * WriteLineHead starts frame and failure lines alike. Nothing is kept between calls.
 */
#include "display/TrafficLines.h"

#include "adapter/FrameText.h"

namespace {

using frame_text::LineWriter;

// Longest frame line: 20-digit count, time, ID:0xFFFFFFFF, three 5-digit fields, 8 data bytes; a
// failure line is shorter. Time fields are at most 11 characters each.
constexpr std::size_t kLongestLine = 192;

// The line `write` writes.
template <typename Write>
std::string Line(Write write)
{
    // By the reckoning above a frame line takes 163 characters: head 73, ID 13, three fields 30, "
    // DATA: " 7, data 40. Text added to a line has to stay within the buffer.
    char chars[kLongestLine];
    LineWriter line(chars);
    write(line);
    return std::string(chars, line.End());
}

// "%I64u %02d:%02d:%02d:%03d <arrow> "
void WriteLineHead(LineWriter& line, uint64_t count, const LocalTime& time, const char* arrow)
{
    line.Decimal(count);
    line.Char(' ');
    line.Decimal(static_cast<uint64_t>(time.hour), 2);
    line.Char(':');
    line.Decimal(static_cast<uint64_t>(time.minute), 2);
    line.Char(':');
    line.Decimal(static_cast<uint64_t>(time.second), 2);
    line.Char(':');
    line.Decimal(static_cast<uint64_t>(time.millisecond), 3);
    line.Char(' ');
    line.Text(arrow);
    line.Char(' ');
}

std::string FrameLine(uint64_t count, const LocalTime& time, const CAN_Message& message, const char* arrow)
{
    return Line([&](LineWriter& line) {
        WriteLineHead(line, count, time, arrow);
        line.Text("ID:0x");
        line.Hex(message.ID);
        line.Text(" IDE:");
        line.Decimal(message.IDE);
        line.Text(" RTR:");
        line.Decimal(message.RTR);
        line.Text(" DLC:");
        line.Decimal(message.DLC);
        line.Text(" DATA: ");
        // The DLC printed above is the raw value; only the byte count is capped, so DLC 15 reads
        // no further than Data[7].
        for (int i = 0; i < frame_text::DataBytes(message.DLC); ++i) {
            line.Text("0x");
            line.Hex(message.Data[i], 2);
            line.Char(' ');
        }
    });
}

// Result 1 does not get here from TrafficDisplay::ShowFrame, which counts it as sent or, with
// noAnswer set, uses NoAnswerLine.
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

std::string DllVersionLine(int major, int minor)
{
    return Line([&](LineWriter& line) {
        line.Text("DLL ver ");
        line.Signed(major);
        line.Char('.');
        line.Signed(minor);
    });
}

std::string FrameSentLine(uint64_t count, const LocalTime& time, const CAN_Message& message)
{
    return FrameLine(count, time, message, "==>");
}

std::string FrameReceivedLine(uint64_t count, const LocalTime& time, const CAN_Message& message)
{
    return FrameLine(count, time, message, "<==");
}

std::string SendFailureLine(uint64_t count, const LocalTime& time, int result)
{
    return Line([&](LineWriter& line) {
        WriteLineHead(line, count, time, "==>");
        line.Text(SendFailureText(result));
    });
}

// ShowFrame passes TotalSendError as `count`, so failure lines are numbered apart from the sent
// frames.
std::string NoAnswerLine(uint64_t count, const LocalTime& time)
{
    return Line([&](LineWriter& line) {
        WriteLineHead(line, count, time, "==>");
        line.Text(kNoAnswerText);
    });
}

std::string CounterText(uint64_t value)
{
    return Line([&](LineWriter& text) { text.Decimal(value); });
}
