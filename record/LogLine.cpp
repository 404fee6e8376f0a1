/*
 * Formats one CAN frame as a text line, piece by piece, onto the end of a caller's string; the
 * digit writers fill a small stack buffer that Append then copies over.
 */
#include "record/LogLine.h"

#include "adapter/FrameText.h"

#include <array>
#include <cstdint>

namespace record {

namespace {

// Appends what `write` puts into a buffer of `size` bytes. Character by character: GCC 12 at -O3
// takes a range append here for an overlapping copy (-Wrestrict).
template <std::size_t size, typename Writer>
void Append(std::string& out, Writer write)
{
    std::array<char, size> buffer{};
    // `write` returns the end of what it wrote, so `size` must cover its longest output: 20 holds
    // any 64-bit decimal.
    for (const char* at = buffer.data(), *end = write(buffer.data()); at != end; ++at)
        out.push_back(*at);
}

} // namespace

void AppendLogLine(std::string& out, WallTime time, std::string_view interface, const CAN_Message& frame,
                   Direction direction)
{
    // Split below into seconds and a zero-padded remainder: 1700000000000042 gives
    // "(1700000000.000042) ".
    const auto microseconds =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count());
    out.push_back('(');
    Append<20>(out, [&](char* at) { return frame_text::WriteDecimal(at, microseconds / 1'000'000, 10); });
    out.push_back('.');
    Append<20>(out, [&](char* at) { return frame_text::WriteDecimal(at, microseconds % 1'000'000, 6); });
    out.append(") ");
    out.append(interface);
    out.push_back(' ');
    const bool extended = frame.IDE != 0;
    Append<8>(out, [&](char* at) { return frame_text::WriteHex(at, frame_text::MaskedId(frame.ID, extended), extended ? 8 : 3); });
    out.push_back('#');
    // At most 8 even for a larger DLC, which keeps the remote frame's length below to a single
    // digit.
    const int length = frame_text::DataBytes(frame.DLC);
    if (frame.RTR != 0) {
        out.push_back('R');
        if (length != 0)
            out.push_back(static_cast<char>('0' + length));
    } else {
        for (int i = 0; i < length; ++i)
            Append<2>(out, [&](char* at) { return frame_text::WriteHex(at, frame.Data[i], 2); });
    }
    out.append(direction == Direction::Sent ? " T\n" : " R\n");
}

std::string InterfaceName(int channelCode)
{
    // Any code other than kChannelCan2 yields "can0".
    return channelCode == kChannelCan2 ? "can1" : "can0";
}

} // namespace record
