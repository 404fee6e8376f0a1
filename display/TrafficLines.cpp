#include "display/TrafficLines.h"

#include <algorithm>

namespace {

// Builds a line in a fixed buffer: one traffic line is written per received frame, so this avoids
// printf's parsing and any allocation but the resulting string's.
class LineWriter {
public:
    void Text(const char* text)
    {
        while (*text != '\0')
            m_chars[m_length++] = *text++;
    }

    // "%0<width>d"
    void Decimal(long long value, int width = 1)
    {
        if (value < 0) {
            m_chars[m_length++] = '-';
            Unsigned(0 - static_cast<unsigned long long>(value), width - 1);
        } else {
            Unsigned(static_cast<unsigned long long>(value), width);
        }
    }

    // "%0<width>llu"
    void Unsigned(unsigned long long value, int width = 1)
    {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (; width > count; --width)
            m_chars[m_length++] = '0';
        while (count > 0)
            m_chars[m_length++] = digits[--count];
    }

    // "%X"
    void Hex(uint32_t value)
    {
        int shift = 28;
        while (shift > 0 && (value >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            m_chars[m_length++] = kHexDigits[(value >> shift) & 0xF];
    }

    // "0x%02X "
    void DataByte(uint8_t value)
    {
        m_chars[m_length++] = '0';
        m_chars[m_length++] = 'x';
        m_chars[m_length++] = kHexDigits[value >> 4];
        m_chars[m_length++] = kHexDigits[value & 0xF];
        m_chars[m_length++] = ' ';
    }

    std::string ToString() const { return std::string(m_chars, m_length); }

private:
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    // Longest frame line: 20-digit count, time, ID:0xFFFFFFFF, three 5-digit fields, 8 data
    // bytes; a failure line is shorter. Time fields are at most 11 characters each.
    char m_chars[192];
    std::size_t m_length = 0;
};

// "%I64u %02d:%02d:%02d:%03d <arrow> "
void WriteLineHead(LineWriter& line, uint64_t count, const LocalTime& time, const char* arrow)
{
    line.Unsigned(count);
    line.Text(" ");
    line.Decimal(time.hour, 2);
    line.Text(":");
    line.Decimal(time.minute, 2);
    line.Text(":");
    line.Decimal(time.second, 2);
    line.Text(":");
    line.Decimal(time.millisecond, 3);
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
    line.Unsigned(message.IDE);
    line.Text(" RTR:");
    line.Unsigned(message.RTR);
    line.Text(" DLC:");
    line.Unsigned(message.DLC);
    line.Text(" DATA: ");
    const int bytes = std::min<int>(message.DLC, 8);
    for (int i = 0; i < bytes; ++i)
        line.DataByte(message.Data[i]);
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
    line.Decimal(major);
    line.Text(".");
    line.Decimal(minor);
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

std::string CounterText(uint64_t value)
{
    LineWriter text;
    text.Unsigned(value);
    return text.ToString();
}
