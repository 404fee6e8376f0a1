#include "record/LogLine.h"

#include <array>
#include <cstdint>

namespace record {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHex[(value >> shift) & 0xF]);
}

void AppendDecimal(std::string& out, uint64_t value, int minimumDigits)
{
    std::array<char, 20> digits{};
    int count = 0;
    do {
        digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < minimumDigits; ++pad)
        out.push_back('0');
    while (count > 0)
        out.push_back(digits[static_cast<std::size_t>(--count)]);
}

} // namespace

void AppendLogLine(std::string& out, WallTime time, std::string_view interface, const CAN_Message& frame)
{
    const auto microseconds =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count());
    out.push_back('(');
    AppendDecimal(out, microseconds / 1'000'000, 10);
    out.push_back('.');
    AppendDecimal(out, microseconds % 1'000'000, 6);
    out.append(") ");
    out.append(interface);
    out.push_back(' ');
    if (frame.IDE == 0)
        AppendHex(out, frame.ID & 0x7FF, 3);
    else
        AppendHex(out, frame.ID & 0x1FFFFFFF, 8);
    out.push_back('#');
    const int length = frame.DLC > 8 ? 8 : frame.DLC;
    if (frame.RTR != 0) {
        out.push_back('R');
        if (length != 0)
            out.push_back(static_cast<char>('0' + length));
    } else {
        for (int i = 0; i < length; ++i)
            AppendHex(out, frame.Data[i], 2);
    }
    out.push_back('\n');
}

std::string InterfaceName(int channelCode)
{
    return channelCode == kChannelCan2 ? "CAN2" : "CAN1";
}

} // namespace record
