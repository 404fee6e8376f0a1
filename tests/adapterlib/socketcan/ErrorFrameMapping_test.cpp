// Error frames as drivers send them, spelled with the kernel's own constants, and what each one
// tells the adapter: the register value, and frames the controller lost.
#include "adapterlib/socketcan/ErrorFrameMapping.h"
#include "tests/adapterlib/support/ParamName.h"

#include <gtest/gtest.h>

#include <linux/can.h>
#include <linux/can/error.h>

namespace {

// Puts a table of error frames, each an id and eight data bytes, through the mapping by two
// routes. MapErrorFrame is asked for the register value directly, then ReportErrorFrame gets the
// same frame with a listener that records what it is told. Both routes must agree with the row's
// code, while the lost count can be seen only on the second. A row without a code expects that the
// register is left alone, so the listener must hear no bus error at all. The rows share no state
// and can run in any order.
struct ErrorCase {
    const char* name;
    std::uint32_t canId;
    std::array<std::uint8_t, 8> data;
    // nullopt means the frame says nothing about the register, which is different from a value of
    // 0 written to it.
    std::optional<std::uint8_t> code;
    // Defaults to 0, so a row names it only where a loss is expected.
    std::uint64_t lost = 0;
};

// What the adapter hears of one error frame.
struct HeardErrors final : TransportListener {
    void framesReceived(std::span<const CanFrame>) override {}
    // Adds instead of overwriting, so one overflow reported twice would give 2 and fail a row that
    // expects 1.
    void framesLost(std::uint64_t count) override { lost += count; }
    void transmitted(TransmitToken) override {}
    // Stays nullopt until the first call, which is how a row can require that no bus error was
    // reported.
    void busError(std::uint8_t value) override { code = value; }
    std::size_t waitForReceiveRoom(std::chrono::steady_clock::time_point) override { return 0; }
    void transmitRefused(TransmitToken) override {}

    std::optional<std::uint8_t> code;
    std::uint64_t lost = 0;
};

// The class bits of an ordinary protocol error, 0x20000088 as a number. The socket tests inject
// frames with this same id as cansend text.
constexpr std::uint32_t kBusError = CAN_ERR_FLAG | CAN_ERR_PROT | CAN_ERR_BUSERROR;

// Fills data bytes 2 and 3, where the kernel puts the violation type and its location. Stuff
// (0x04) in the data field (0x0A) becomes {0, 0, 4, 10, 0, 0, 0, 0}.
std::array<std::uint8_t, 8> protocol(std::uint8_t type, std::uint8_t location)
{
    return {0, 0, type, location, 0, 0, 0, 0};
}

class ErrorFrameTable : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorFrameTable, GivesTheRegisterValueAndTheLostFrames)
{
    const auto code = MapErrorFrame(GetParam().canId, GetParam().data);
    // The cast to int makes the code print as a number, since a uint8_t would stream as a
    // character. No code is streamed as -1, which shows as ffffffff in hex.
    EXPECT_EQ(code, GetParam().code) << std::hex << "id 0x" << GetParam().canId << " code 0x"
                                     << (code ? int(*code) : -1);
    // A new listener for each row, so code and count start out empty and hold this frame's reports
    // alone.
    HeardErrors heard;
    ReportErrorFrame(heard, GetParam().canId, GetParam().data);
    EXPECT_EQ(heard.code, GetParam().code);
    EXPECT_EQ(heard.lost, GetParam().lost);
}

// Rows with two type bits fix the precedence: stuff, form, recessive bit, dominant bit. Stuff with
// form is 0x04 | 0x02 = 0x06 and must give 0x10, not 0x20. The location counts only when no such
// type is set, so a form error at the CRC delimiter stays 0x20, while a plain single-bit error
// there would be 0x60. One frame can also report on both paths: RxOverflowAndStuff expects code
// 0x10 and one lost frame.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorFrameTable,
    ::testing::Values(
        // The acknowledgement class wins over everything else in the frame.
        ErrorCase{"Ack", CAN_ERR_FLAG | CAN_ERR_ACK, {}, 0x30},
        ErrorCase{"AckWithoutFlag", CAN_ERR_ACK, {}, 0x30},
        ErrorCase{"AckWithStuffType", CAN_ERR_FLAG | CAN_ERR_ACK | CAN_ERR_PROT, protocol(CAN_ERR_PROT_STUFF, 0), 0x30},
        ErrorCase{"AckAndBusErrorCounters", CAN_ERR_FLAG | CAN_ERR_ACK | CAN_ERR_BUSERROR | CAN_ERR_CNT,
                  {0, 0, 0, 0, 0, 0, 8, 0}, 0x30},
        // Protocol violations by type.
        ErrorCase{"Stuff", kBusError, protocol(CAN_ERR_PROT_STUFF, CAN_ERR_PROT_LOC_DATA), 0x10},
        ErrorCase{"StuffOnTransmission", kBusError, protocol(CAN_ERR_PROT_STUFF | CAN_ERR_PROT_TX, 0), 0x10},
        ErrorCase{"Form", kBusError, protocol(CAN_ERR_PROT_FORM, CAN_ERR_PROT_LOC_EOF), 0x20},
        ErrorCase{"FormAtCrcDelimiter", kBusError, protocol(CAN_ERR_PROT_FORM, CAN_ERR_PROT_LOC_CRC_DEL), 0x20},
        ErrorCase{"BitRecessive", kBusError, protocol(CAN_ERR_PROT_BIT1, CAN_ERR_PROT_LOC_ID28_21), 0x40},
        ErrorCase{"BitDominant", kBusError, protocol(CAN_ERR_PROT_BIT0, CAN_ERR_PROT_LOC_DATA), 0x50},
        ErrorCase{"StuffBeforeForm", kBusError, protocol(CAN_ERR_PROT_STUFF | CAN_ERR_PROT_FORM, 0), 0x10},
        ErrorCase{"FormBeforeBitRecessive", kBusError, protocol(CAN_ERR_PROT_FORM | CAN_ERR_PROT_BIT1, 0), 0x20},
        ErrorCase{"BitRecessiveBeforeBitDominant", kBusError, protocol(CAN_ERR_PROT_BIT1 | CAN_ERR_PROT_BIT0, 0), 0x40},
        ErrorCase{"ProtocolWithoutBusErrorBit", CAN_ERR_FLAG | CAN_ERR_PROT, protocol(CAN_ERR_PROT_STUFF, 0), 0x10},
        // No type the register knows: the location decides.
        ErrorCase{"AckSlot", kBusError, protocol(CAN_ERR_PROT_UNSPEC, CAN_ERR_PROT_LOC_ACK), 0x30},
        ErrorCase{"AckDelimiter", kBusError, protocol(CAN_ERR_PROT_UNSPEC, CAN_ERR_PROT_LOC_ACK_DEL), 0x30},
        ErrorCase{"CrcSequence", kBusError, protocol(CAN_ERR_PROT_UNSPEC, CAN_ERR_PROT_LOC_CRC_SEQ), 0x60},
        ErrorCase{"CrcDelimiter", kBusError, protocol(CAN_ERR_PROT_UNSPEC, CAN_ERR_PROT_LOC_CRC_DEL), 0x60},
        ErrorCase{"SingleBitAtCrc", kBusError, protocol(CAN_ERR_PROT_BIT, CAN_ERR_PROT_LOC_CRC_SEQ), 0x60},
        ErrorCase{"SingleBitAtAckSlot", kBusError, protocol(CAN_ERR_PROT_BIT, CAN_ERR_PROT_LOC_ACK), 0x30},
        ErrorCase{"SingleBitInData", kBusError, protocol(CAN_ERR_PROT_BIT, CAN_ERR_PROT_LOC_DATA), std::nullopt},
        ErrorCase{"UnspecifiedProtocol", kBusError, protocol(0, 0), std::nullopt},
        ErrorCase{"OverloadAtEndOfFrame", kBusError, protocol(CAN_ERR_PROT_OVERLOAD, CAN_ERR_PROT_LOC_EOF), std::nullopt},
        ErrorCase{"EndOfFrameLocation", kBusError, protocol(0, CAN_ERR_PROT_LOC_EOF), std::nullopt},
        // The type and location bytes mean nothing outside the protocol class.
        ErrorCase{"CrcLocationWithoutProtocolClass", CAN_ERR_FLAG | CAN_ERR_BUSERROR, protocol(0, CAN_ERR_PROT_LOC_CRC_SEQ), std::nullopt},
        ErrorCase{"StuffTypeWithoutProtocolClass", CAN_ERR_FLAG | CAN_ERR_CRTL, protocol(CAN_ERR_PROT_STUFF, 0), std::nullopt},
        // Controller state and bus-off leave the register as it is.
        ErrorCase{"ErrorPassive", CAN_ERR_FLAG | CAN_ERR_CRTL | CAN_ERR_CNT, {0, CAN_ERR_CRTL_RX_PASSIVE, 0, 0, 0, 0, 0, 128}, std::nullopt},
        ErrorCase{"ErrorWarning", CAN_ERR_FLAG | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_TX_WARNING, 0, 0, 0, 0, 96, 0}, std::nullopt},
        ErrorCase{"BusOff", CAN_ERR_FLAG | CAN_ERR_BUSOFF, {}, std::nullopt},
        ErrorCase{"Restarted", CAN_ERR_FLAG | CAN_ERR_RESTARTED, {}, std::nullopt},
        ErrorCase{"LostArbitration", CAN_ERR_FLAG | CAN_ERR_LOSTARB, {5, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        ErrorCase{"TransmitTimeout", CAN_ERR_FLAG | CAN_ERR_TX_TIMEOUT, {}, std::nullopt},
        ErrorCase{"Transceiver", CAN_ERR_FLAG | CAN_ERR_TRX, {0, 0, 0, 0, CAN_ERR_TRX_CANH_NO_WIRE, 0, 0, 0}, std::nullopt},
        // A controller's receive overflow: at least one frame lost, counted as one.
        ErrorCase{"RxOverflow", CAN_ERR_FLAG | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_RX_OVERFLOW, 0, 0, 0, 0, 0, 0}, std::nullopt, 1},
        ErrorCase{"RxOverflowAndStuff", kBusError | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_RX_OVERFLOW, CAN_ERR_PROT_STUFF, 0, 0, 0, 0, 0}, 0x10, 1},
        ErrorCase{"TxOverflow", CAN_ERR_FLAG | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_TX_OVERFLOW, 0, 0, 0, 0, 0, 0}, std::nullopt},
        ErrorCase{"RxOverflowBitWithoutControllerClass", CAN_ERR_FLAG | CAN_ERR_BUSERROR, {0, CAN_ERR_CRTL_RX_OVERFLOW, 0, 0, 0, 0, 0, 0}, std::nullopt},
        ErrorCase{"NoClass", CAN_ERR_FLAG, {}, std::nullopt}),
    ParamName());

} // namespace
