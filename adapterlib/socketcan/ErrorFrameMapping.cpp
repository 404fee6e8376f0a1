/*
 * Reduces a CAN error frame to a single register code and passes it to the listener.
 * ReportErrorFrame() is the entry for transports and calls MapErrorFrame(), which keeps no state.
 */
#include "adapterlib/socketcan/ErrorFrameMapping.h"

#include <linux/can.h>
#include <linux/can/error.h>

// The header repeats the kernel's values so that its users need no Linux header; a value that
// differs stops the build here.
static_assert(ErrorFrame::kClassMask == CAN_ERR_MASK);
static_assert(ErrorFrame::kClassController == CAN_ERR_CRTL);
static_assert(ErrorFrame::kControllerRxOverflow == CAN_ERR_CRTL_RX_OVERFLOW);
static_assert(ErrorFrame::kClassProtocol == CAN_ERR_PROT);
static_assert(ErrorFrame::kClassAck == CAN_ERR_ACK);
static_assert(ErrorFrame::kTypeForm == CAN_ERR_PROT_FORM);
static_assert(ErrorFrame::kTypeStuff == CAN_ERR_PROT_STUFF);
static_assert(ErrorFrame::kTypeBitDominant == CAN_ERR_PROT_BIT0);
static_assert(ErrorFrame::kTypeBitRecessive == CAN_ERR_PROT_BIT1);
static_assert(ErrorFrame::kLocationCrcSequence == CAN_ERR_PROT_LOC_CRC_SEQ);
static_assert(ErrorFrame::kLocationCrcDelimiter == CAN_ERR_PROT_LOC_CRC_DEL);
static_assert(ErrorFrame::kLocationAckSlot == CAN_ERR_PROT_LOC_ACK);
static_assert(ErrorFrame::kLocationAckDelimiter == CAN_ERR_PROT_LOC_ACK_DEL);

std::optional<std::uint8_t> MapErrorFrame(std::uint32_t canId, const std::array<std::uint8_t, 8>& data)
{
    using namespace ErrorFrame;
    // The mask strips the flag bits above the class bits, so 0x20000088 and 0x88 are treated
    // alike.
    const std::uint32_t classes = canId & kClassMask;
    if ((classes & kClassAck) != 0)
        return 0x30;
    if ((classes & kClassProtocol) == 0)
        return std::nullopt;

    struct TypeRow {
        std::uint8_t typeBit;
        std::uint8_t code;
    };
    static constexpr TypeRow kTypes[] = {
        {kTypeStuff, 0x10}, {kTypeForm, 0x20}, {kTypeBitRecessive, 0x40}, {kTypeBitDominant, 0x50}};
    // The row order decides when several type bits are set: data[2] = 0x14 has stuff and bit
    // recessive and gives 0x10.
    for (const TypeRow& row : kTypes) {
        if ((data[2] & row.typeBit) != 0)
            return row.code;
    }
    // Reached only without a known type bit; data[2] = 0x80 with data[3] = 0x19 gives 0x30.
    switch (data[3]) {
    case kLocationAckSlot:
    case kLocationAckDelimiter:
        return 0x30;
    case kLocationCrcSequence:
    case kLocationCrcDelimiter:
        return 0x60;
    default:
        return std::nullopt;
    }
}

void ReportErrorFrame(TransportListener& listener, std::uint32_t canId, const std::array<std::uint8_t, 8>& data)
{
    using namespace ErrorFrame;
    // Independent of the code below, so one frame can report both.
    if ((canId & kClassController) != 0 && (data[1] & kControllerRxOverflow) != 0)
        listener.framesLost(1);
    if (const auto code = MapErrorFrame(canId, data))
        listener.busError(*code);
}
