#include "record/RecordLine.h"

#include "adapter/FrameText.h"

#include <cstdint>

namespace record {

namespace {

// Before the interface "(" 20 digits "." 6 digits ") ", after it at most " " 8 digits "#" 16 digits
// " T\n".
constexpr std::size_t kLongestLineButInterface = 30 + 29;

} // namespace

void AppendRecordLine(std::string& out, platform::WallTime time, std::string_view interface, const CAN_Message& frame,
                      Direction direction)
{
    // Written in place at the end of `out`, then cut to what was written: `out` gathers many
    // lines, so a line costs no allocation of its own.
    const std::size_t start = out.size();
    out.resize(start + kLongestLineButInterface + interface.size());
    frame_text::LineWriter line(out.data() + start);
    const auto microseconds = static_cast<uint64_t>(time.unixMicroseconds);
    line.Char('(');
    line.Decimal(microseconds / 1'000'000, 10);
    line.Char('.');
    line.Decimal(microseconds % 1'000'000, 6);
    line.Text(") ");
    line.Text(interface);
    line.Char(' ');
    const bool extended = frame.IDE != 0;
    line.Hex(frame_text::MaskedId(frame.ID, extended), extended ? 8 : 3);
    line.Char('#');
    const int length = frame_text::DataBytes(frame.DLC);
    if (frame.RTR != 0) {
        line.Char('R');
        if (length != 0)
            line.Char(static_cast<char>('0' + length));
    } else {
        for (int i = 0; i < length; ++i)
            line.Hex(frame.Data[i], 2);
    }
    line.Text(direction == Direction::Sent ? " T\n" : " R\n");
    out.resize(static_cast<std::size_t>(line.End() - out.data()));
}

std::string InterfaceName(int channelCode)
{
    return channelCode == kChannelCan2 ? "can1" : "can0";
}

} // namespace record
