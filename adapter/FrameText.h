// A frame's fields as text, and the rules for which of its bits count: one place for the log's
// lines (display/TrafficLines.h), the traffic record's lines (record/RecordLine.h) and the
// library's printable text. Shared by the utility and by our library; no allocation, no locale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace frame_text {

// The identifier bits a frame format carries.
inline constexpr std::uint32_t kStandardIdMask = 0x7FF;
inline constexpr std::uint32_t kExtendedIdMask = 0x1FFFFFFF;
// The most data bytes a classic frame carries, whatever its DLC says.
inline constexpr int kMaxDataBytes = 8;

constexpr std::uint32_t MaskedId(std::uint32_t id, bool extended)
{
    return id & (extended ? kExtendedIdMask : kStandardIdMask);
}

// The data bytes a DLC stands for: DLC 9 to 15 (and beyond) still mean 8.
constexpr int DataBytes(unsigned dlc)
{
    return static_cast<int>(std::min<unsigned>(dlc, kMaxDataBytes));
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

// Writers into a buffer the caller sized; each returns the end of what it wrote.
// "%0<width>X": hexadecimal (`digits`: "%x" with kLowerHexDigits), at least `width` digits.
inline char* WriteHex(char* out, std::uint32_t value, int width = 1, const char* digits = kHexDigits)
{
    int places = 1;
    while (places < 8 && (value >> (4 * places)) != 0)
        ++places;
    for (int place = std::max(places, std::min(width, 8)) - 1; place >= 0; --place)
        *out++ = digits[(value >> (4 * place)) & 0xF];
    return out;
}

// "%0<width>llu": unsigned decimal, at least `width` digits.
inline char* WriteDecimal(char* out, std::uint64_t value, int width = 1)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; width > count; --width)
        *out++ = '0';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// Writes a line piece after piece into a buffer the caller sized for its longest line: a line is
// written per frame, so this spares printf's parsing, and allocates nothing.
class LineWriter {
public:
    explicit LineWriter(char* begin) : m_end(begin) {}

    void Text(std::string_view text) { m_end = std::copy(text.begin(), text.end(), m_end); }
    void Char(char c) { *m_end++ = c; }
    // "%0<width>llu"
    void Decimal(std::uint64_t value, int width = 1) { m_end = WriteDecimal(m_end, value, width); }
    // "%d"
    void Signed(int value)
    {
        if (value < 0)
            Char('-');
        Decimal(value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
    }
    // "%0<width>X"
    void Hex(std::uint32_t value, int width = 1) { m_end = WriteHex(m_end, value, width); }

    // Just past the last character written.
    char* End() const { return m_end; }

private:
    char* m_end;
};

} // namespace frame_text
