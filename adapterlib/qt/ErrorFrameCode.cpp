/*
 * Reduces an error frame to one register value by testing its bits in a fixed order and returning
 * at the first match. That order decides the result when several bits are set: protocol details
 * come before the missing-acknowledge class.
 */
#include "adapterlib/qt/ErrorFrameCode.h"

namespace {

// linux/can/error.h
constexpr std::uint32_t kClassProtocol = 0x008;
constexpr std::uint32_t kClassNoAck = 0x020;
constexpr std::uint8_t kProtocolBit = 0x01;
constexpr std::uint8_t kProtocolForm = 0x02;
constexpr std::uint8_t kProtocolStuff = 0x04;
constexpr std::uint8_t kProtocolBit0 = 0x08;  // could not send a dominant bit
constexpr std::uint8_t kProtocolBit1 = 0x10;  // could not send a recessive bit
constexpr std::uint8_t kLocationCrcSequence = 0x08;
constexpr std::uint8_t kLocationCrcDelimiter = 0x18;
constexpr std::uint8_t kLocationAckSlot = 0x19;
constexpr std::uint8_t kLocationAckDelimiter = 0x1B;

constexpr std::uint8_t kStuff = 0x10, kForm = 0x20, kAck = 0x30, kBitRecessive = 0x40, kBitDominant = 0x50, kCrc = 0x60;

} // namespace

std::optional<std::uint8_t> errorCodeForErrorFrame(std::uint32_t errorClass, const std::array<std::uint8_t, 8>& data)
{
    if ((errorClass & kClassProtocol) != 0) {
        const std::uint8_t type = data[2];
        const std::uint8_t location = data[3];
        if ((type & kProtocolStuff) != 0)
            return kStuff;
        if ((type & kProtocolForm) != 0)
            return kForm;
        if ((type & kProtocolBit1) != 0)
            return kBitRecessive;
        if ((type & kProtocolBit0) != 0)
            return kBitDominant;
        // The location counts only when no more specific type bit matched: type 0x01 at location
        // 0x08 gives kCrc, not kBitDominant.
        if (location == kLocationCrcSequence || location == kLocationCrcDelimiter)
            return kCrc;
        if (location == kLocationAckSlot || location == kLocationAckDelimiter)
            return kAck;
        // A plain bit error does not tell the level, so it is reported as dominant.
        if ((type & kProtocolBit) != 0)
            return kBitDominant;
    }
    // Also reached when the protocol class is set but its details match nothing.
    if ((errorClass & kClassNoAck) != 0)
        return kAck;
    return std::nullopt;
}
