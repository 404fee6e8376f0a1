#include "display/TrafficLines.h"

#include "adapter/FrameText.h"

namespace {

// Builds a line in a fixed buffer: one traffic line is written per frame, so this avoids printf's
// parsing and any allocation but the resulting string's.
class LineWriter {
public:
    void Text(const char* text)
    {
        while (*text != '\0')
            *m_end++ = *text++;
    }
    void Decimal(uint64_t value, int width = 1) { m_end = frame_text::WriteDecimal(m_end, value, width); }
    // "%d"
    void Signed(int value)
    {
        if (value < 0)
            *m_end++ = '-';
        Decimal(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    }
    void Hex(uint32_t value, int width = 1) { m_end = frame_text::WriteHex(m_end, value, width); }

    std::string ToString() const { return std::string(m_chars, static_cast<std::size_t>(m_end - m_chars)); }

private:
    // Longest frame line: 20-digit count, time, ID:0xFFFFFFFF, three 5-digit fields, 8 data
    // bytes; a failure line is shorter. Time fields are at most 11 characters each.
    char m_chars[192];
    char* m_end = m_chars;
};

// "%I64u %02d:%02d:%02d:%03d <arrow> "
void WriteLineHead(LineWriter& line, uint64_t count, const LocalTime& time, const char* arrow)
{
    line.Decimal(count);
    line.Text(" ");
    line.Decimal(static_cast<uint64_t>(time.hour), 2);
    line.Text(":");
    line.Decimal(static_cast<uint64_t>(time.minute), 2);
    line.Text(":");
    line.Decimal(static_cast<uint64_t>(time.second), 2);
    line.Text(":");
    line.Decimal(static_cast<uint64_t>(time.millisecond), 3);
    line.Text(" ");
    line.Text(arrow);
    line.Text(" ");
}

std::string FrameLine(uint64_t count, const LocalTime& time, const CAN_Message& message, const char* arrow)
{
    LineWriter line;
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
    for (int i = 0; i < frame_text::DataBytes(message.DLC); ++i) {
        line.Text("0x");
        line.Hex(message.Data[i], 2);
        line.Text(" ");
    }
    return line.ToString();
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

std::string DllVersionLine(int major, int minor)
{
    LineWriter line;
    line.Text("DLL ver ");
    line.Signed(major);
    line.Text(".");
    line.Signed(minor);
    return line.ToString();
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
    LineWriter line;
    WriteLineHead(line, count, time, "==>");
    line.Text(SendFailureText(result));
    return line.ToString();
}

std::string NoAnswerLine(uint64_t count, const LocalTime& time)
{
    LineWriter line;
    WriteLineHead(line, count, time, "==>");
    line.Text(kNoAnswerText);
    return line.ToString();
}

std::string CounterText(uint64_t value)
{
    LineWriter text;
    text.Decimal(value);
    return text.ToString();
}
