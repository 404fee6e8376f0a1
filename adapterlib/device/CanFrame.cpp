/*
 * Converts between the adapter's frame and the CAN_Message record, and derives a frame's bus
 * priority as one integer. A frame from fromMessage has an identifier that fits its format, which
 * the shifts in arbitrationKey rely on.
 */
#include "adapterlib/device/CanFrame.h"

#include <cstring>
#include <time.h>

std::int64_t CanFrame::realtimeNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::optional<CanFrame> CanFrame::fromMessage(const CAN_Message& message)
{
    if (message.IDE > 1 || message.RTR > 1 || message.DLC > kMaxDlc)
        return std::nullopt;
    CanFrame frame;
    frame.extended = message.IDE == 1;
    frame.remote = message.RTR == 1;
    if (message.ID > (frame.extended ? kMaxExtendedId : kMaxStandardId))
        return std::nullopt;
    frame.id = message.ID;
    frame.dlc = static_cast<std::uint8_t>(message.DLC);
    std::memcpy(frame.data.data(), message.Data, frame.data.size());
    return frame;
}

void CanFrame::toMessage(CAN_Message& message) const
{
    message.IDE = extended ? 1 : 0;
    message.gap = 0;
    message.ID = id;
    message.DLC = dlc;
    std::memcpy(message.Data, data.data(), data.size());
    message.RTR = remote ? 1 : 0;
}

std::uint32_t CanFrame::arbitrationKey() const
{
    // Key layout, most significant first: base ID (11 bits), RTR or SRR, IDE, extension (18), RTR.
    const std::uint32_t rtr = remote ? 1 : 0;
    // Standard ID 0x100 gives 0x20000000 as a data frame and 0x20100000 as a remote one, which
    // therefore loses.
    if (!extended)
        return (id << 21) | (rtr << 20);
    const std::uint32_t base = id >> 18;
    const std::uint32_t extension = id & 0x3FFFF;
    // SRR and IDE are both set, so with equal base IDs an extended frame loses even to a standard
    // remote frame.
    return (base << 21) | (1u << 20) | (1u << 19) | (extension << 1) | rtr;
}
