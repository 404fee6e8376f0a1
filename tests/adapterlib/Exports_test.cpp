// The exported functions: records as bytes, argument checks, channel codes, the bus variable,
// connect and disconnect at any time.
#include "tests/adapterlib/support/ParamName.h"
#include "tests/adapterlib/support/SimulatedAdapter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

namespace {

using Bytes = std::array<std::uint8_t, 20>;

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing problems.
// The assertion stops the build if a record is not exactly 20 bytes long.
template <typename Record>
Record fromBytes(const Bytes& bytes)
{
    static_assert(sizeof(Record) == sizeof(Bytes));
    Record record;
    std::memcpy(&record, bytes.data(), bytes.size());
    return record;
}

// Reads 20 bytes from the record, so Record must have that size. All bytes take part in a later
// comparison, including the gap and unused data.
template <typename Record>
Bytes toBytes(const Record& record)
{
    Bytes bytes;
    std::memcpy(bytes.data(), &record, bytes.size());
    return bytes;
}

// A standard data frame, identifier 0x123, DLC 2, data 0x11 0x22.
constexpr Bytes kMessage123 = {0x00, 0x00, 0x00, 0x00, 0x23, 0x01, 0x00, 0x00, 0x02, 0x00,
                               0x11, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Slot 3, identifier 0x100, mask 0x7FF, data frames, extended, enabled.
constexpr Bytes kFilterSlot3 = {0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x07,
                                0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};

class Exports : public SimulatedAdapter {};

TEST_F(Exports, DllVersionIsOnePointThree)
{
    int major = 0;
    int minor = 0;
    // No connect comes first: the library's version can be asked for at any time, unlike the
    // firmware version.
    EXPECT_EQ(CAN_Get_DLL_Version(&major, &minor), 1);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 3);
}

TEST_F(Exports, FirmwareVersionIsReadAfterConnect)
{
    connect("sim");
    std::uint8_t version = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&version), 1);
    EXPECT_EQ(version, AdapterDevice::kFirmwareVersion);
    // The variable starts at 0, so if the constant were 0 too, a call that wrote nothing would
    // pass the comparison above.
    EXPECT_NE(version, 0);
}

TEST_F(Exports, MessageRecordBytesGoOnTheBusAsTheirFields)
{
    connect("sim");
    // A send returns 1 only for a frame acknowledged in time and 2 otherwise, so this comes before
    // the sends that must return 1.
    waitLongForAcknowledgements();
    const CAN_Message data = fromBytes<CAN_Message>(kMessage123);
    ASSERT_EQ(CAN_SetCANSendMessage(&data), 1);

    // The peer serves what it heard: a remote request for 0x123 (the same bytes with RTR at
    // offset 18 set) is answered with a record equal, byte for byte, to the one sent.
    Bytes requestBytes = kMessage123;
    // IDE and gap take 4 bytes, the identifier 4, the DLC 2 and the data 8, which puts RTR at 18.
    // The low byte comes first, so this sets RTR to 1.
    requestBytes[18] = 1;
    const CAN_Message request = fromBytes<CAN_Message>(requestBytes);
    ASSERT_EQ(CAN_SetCANSendMessage(&request), 1);
    const auto answer = receiveWithId(0x123, 0);
    ASSERT_TRUE(answer);
    // Equality also means that RTR is back at 0 and that the gap and the six unused data bytes are
    // zero.
    EXPECT_EQ(toBytes(*answer), kMessage123);
}

TEST_F(Exports, FilterRecordBytesProgramTheirSlot)
{
    connect("sim");
    waitLongForAcknowledgements();
    // The identifier starts at offset 4 and the mask at 8, low byte first: 0x00 0x01 reads as
    // 0x100 and 0xFF 0x07 as 0x7FF. IDE is at 14 and activation at 16.
    const CAN_Filter filter = fromBytes<CAN_Filter>(kFilterSlot3);
    ASSERT_EQ(CAN_SetCANFilter(&filter), 1);

    // Answers to remote requests are data frames with the request's identifier and format.
    // Only extended ones whose low 11 bits are 0x100 pass; the last request marks the end.
    for (const auto& [id, ide] : {std::pair<std::uint32_t, std::uint16_t>{0x100, 0}, {0x101, 1},
                                  {0x1FFFF100, 1}, {0x100, 1}}) {
        // Standard 0x100 fails on its format and 0x101 on its lowest bit, while 0x1FFFF100 & 0x7FF
        // gives 0x100 and passes. The filter acts on reception only, so all four requests go out.
        const CAN_Message request = remoteFrame(id, ide, 1);
        ASSERT_EQ(CAN_SetCANSendMessage(&request), 1);
    }
    // Takes the next two frames whatever their identifiers, so an answer that wrongly passed the
    // filter would turn up here instead of being skipped.
    const auto first = receiveNext();
    const auto second = receiveNext();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->ID, 0x1FFFF100u);
    EXPECT_EQ(first->IDE, 1);
    EXPECT_EQ(second->ID, 0x100u);
    EXPECT_EQ(second->IDE, 1);
}

TEST_F(Exports, SlotThirteenIsTheLastSlot)
{
    connect("sim");
    waitLongForAcknowledgements();
    const CAN_Filter only42 = filterSlot(13, 0x42, 0x7FF, 0, 0, 1);
    ASSERT_EQ(CAN_SetCANFilter(&only42), 1);
    // The request for 0x41 goes first on purpose: without a working slot 13 its answer would be
    // the first frame received.
    for (std::uint32_t id : {0x41u, 0x42u}) {
        const CAN_Message request = remoteFrame(id, 0, 0);
        ASSERT_EQ(CAN_SetCANSendMessage(&request), 1);
    }
    const auto first = receiveNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ID, 0x42u);
}

TEST_F(Exports, NullPointersAreRefused)
{
    // Connected first, so that the null pointer is the only reason left for a refusal.
    connect("sim");
    int value = 0;
    EXPECT_EQ(CAN_Get_DLL_Version(nullptr, &value), 0);
    EXPECT_EQ(CAN_Get_DLL_Version(&value, nullptr), 0);
    EXPECT_EQ(CAN_ReadFWVersion(nullptr), 0);
    EXPECT_EQ(CAN_Receive_Block(nullptr), 0);
    EXPECT_EQ(CAN_SetCANSendMessage(nullptr), 0);
    EXPECT_EQ(CAN_SetCANFilter(nullptr), 0);
    EXPECT_EQ(CAN_GetCANErrorCode(nullptr), 0);
}

struct InvalidMessage {
    const char* name;
    CAN_Message message;
};

class InvalidMessages : public SimulatedAdapter, public ::testing::WithParamInterface<InvalidMessage> {};

TEST_P(InvalidMessages, AreRefusedWithoutTakingAMailbox)
{
    // Without a peer, a frame that is taken stays in its mailbox. If the invalid one got in, the
    // third valid send below would find all mailboxes full and return 3 instead of 2.
    connect("sim:peer=off");
    const CAN_Message message = GetParam().message;
    EXPECT_EQ(CAN_SetCANSendMessage(&message), 0);
    // Three mailboxes are still free: nothing went out (the lone adapter gets no acknowledgement).
    const CAN_Message valid = dataFrame(0x10, 0, {});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CAN_SetCANSendMessage(&valid), 2);
}

// Works on its own copy of the record, so a table row can start from a valid message and spoil a
// single field.
CAN_Message with(CAN_Message message, const std::function<void(CAN_Message&)>& change)
{
    change(message);
    return message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidMessages,
    ::testing::Values(InvalidMessage{"Ide2", with(dataFrame(0x10, 0, {1}), [](CAN_Message& m) { m.IDE = 2; })},
                      InvalidMessage{"IdeFFFF", with(dataFrame(0x10, 0, {1}), [](CAN_Message& m) { m.IDE = 0xFFFF; })},
                      InvalidMessage{"Rtr2", with(dataFrame(0x10, 0, {1}), [](CAN_Message& m) { m.RTR = 2; })},
                      InvalidMessage{"Dlc9", with(dataFrame(0x10, 0, {1}), [](CAN_Message& m) { m.DLC = 9; })},
                      InvalidMessage{"RemoteDlc9", remoteFrame(0x10, 0, 9)},
                      InvalidMessage{"StandardId800", dataFrame(0x800, 0, {1})},
                      InvalidMessage{"ExtendedId20000000", dataFrame(0x20000000, 1, {1})}),
    ParamName());

struct InvalidFilter {
    const char* name;
    CAN_Filter filter;
};

class InvalidFilters : public SimulatedAdapter, public ::testing::WithParamInterface<InvalidFilter> {};

TEST_P(InvalidFilters, AreRefusedAndChangeNothing)
{
    connect("sim");
    waitLongForAcknowledgements();
    const CAN_Filter filter = GetParam().filter;
    EXPECT_EQ(CAN_SetCANFilter(&filter), 0);
    // No slot got enabled: every frame still passes.
    const CAN_Message request = remoteFrame(0x42, 0, 0);
    ASSERT_EQ(CAN_SetCANSendMessage(&request), 1);
    // Any of the rows, if stored and enabled, would hold this answer back: 0x42 differs from their
    // standard identifiers under mask 0x7FF, and the last row asks for extended frames.
    EXPECT_TRUE(receiveWithId(0x42, 0));
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidFilters,
                         ::testing::Values(InvalidFilter{"Slot14", filterSlot(14, 0x7FF, 0x7FF, 0, 0, 1)},
                                           InvalidFilter{"SlotFFFF", filterSlot(0xFFFF, 0x7FF, 0x7FF, 0, 0, 1)},
                                           InvalidFilter{"Rtr2", filterSlot(0, 0x7FF, 0x7FF, 2, 0, 1)},
                                           InvalidFilter{"Ide2", filterSlot(0, 0x7FF, 0x7FF, 0, 2, 1)},
                                           InvalidFilter{"Activation2", filterSlot(0, 0x7FF, 0x7FF, 0, 0, 2)},
                                           InvalidFilter{"StandardId800", filterSlot(0, 0x800, 0x7FF, 0, 0, 1)},
                                           InvalidFilter{"ExtendedId20000000", filterSlot(0, 0x20000000, 0, 0, 1, 1)}),
                         ParamName());

TEST_F(Exports, BitRateCodesAboveFifteenAreRefused)
{
    // The speed call is refused without a connection, so the accepted codes can only be tested
    // after connecting.
    connect("sim");
    for (unsigned code : {16u, 17u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(CAN_SetCANSpeed(code), 0) << code;
    for (unsigned code = 0; code <= 15; ++code)
        EXPECT_EQ(CAN_SetCANSpeed(code), 1) << code;
}

TEST_F(Exports, OnlyChannelCodesFourAndSixConnect)
{
    busVariable.set("sim");
    // Covers the neighbours of 4 and 6, negative values and the largest int. The firmware query
    // after each attempt must fail too, which shows that a refused connect leaves no connection
    // behind.
    for (int code : {0, 1, 2, 3, 5, 7, 8, -1, -4, 0x7FFFFFFF}) {
        EXPECT_EQ(CAN_Connect(code), 0) << code;
        std::uint8_t version = 0;
        EXPECT_EQ(CAN_ReadFWVersion(&version), 0) << code;
    }
    EXPECT_EQ(CAN_Connect(kChannelCan1), 1);
    // Connects again without a disconnect in between, which must work as well.
    EXPECT_EQ(CAN_Connect(kChannelCan2), 1);
}

TEST_F(Exports, CallsBeforeConnectAreRefusedAndChangeNothing)
{
    CAN_Disconnect();
    // A value that neither call would plausibly return, so the check below notices if a refused
    // call writes to its output.
    std::uint8_t byte = 0x55;
    EXPECT_EQ(CAN_ReadFWVersion(&byte), 0);
    EXPECT_EQ(CAN_GetCANErrorCode(&byte), 0);
    EXPECT_EQ(byte, 0x55);
    // The message, the rate code and the filter used here are all valid, so each refusal comes
    // from the missing connection alone.
    CAN_Message message = dataFrame(0x10, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&message), 0);
    EXPECT_EQ(CAN_Receive_Block(&message), 0);
    EXPECT_EQ(CAN_SetCANSpeed(14), 0);
    // This slot takes only remote frames. Had it been stored, the peer's answer at the end, a data
    // frame, would not get through.
    const CAN_Filter rejectAll = filterSlot(0, 0x7FF, 0x7FF, 1, 0, 1);
    EXPECT_EQ(CAN_SetCANFilter(&rejectAll), 0);
    EXPECT_EQ(CAN_SetCANStopTransmit(), 0);
    EXPECT_EQ(CAN_SetCANClearReceiveFIFO(), 0);
    EXPECT_EQ(CAN_Disconnect(), 1);

    // Still 250 kbit/s (the peer acknowledges) and no filter slot enabled (its answer arrives).
    connect("sim");
    waitLongForAcknowledgements();
    const CAN_Message request = remoteFrame(0x77, 0, 0);
    // Had the 500 kbit/s of code 14 been kept, the peer would not acknowledge and the result would
    // be 2.
    EXPECT_EQ(CAN_SetCANSendMessage(&request), 1);
    EXPECT_TRUE(receiveWithId(0x77, 0));
}

TEST_F(Exports, DisconnectIsHarmlessAtAnyTime)
{
    // Disconnect reports success whether or not there is a connection, so callers can use it for
    // cleanup without tracking the state.
    EXPECT_EQ(CAN_Disconnect(), 1);
    EXPECT_EQ(CAN_Disconnect(), 1);
    connect("sim");
    EXPECT_EQ(CAN_Disconnect(), 1);
    EXPECT_EQ(CAN_Disconnect(), 1);
    std::uint8_t version = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&version), 0);
}

TEST_F(Exports, ConnectWhileConnectedReopensAFreshController)
{
    connect("sim");
    const CAN_Filter rejectAll = filterSlot(0, 0x7FF, 0x7FF, 1, 0, 1);
    ASSERT_EQ(CAN_SetCANFilter(&rejectAll), 1);
    // Either setting alone would keep the heartbeat away if it survived: the slot wants standard
    // remote frames, and at 500 kbit/s the peer's traffic shows up only as errors.
    ASSERT_EQ(CAN_SetCANSpeed(14), 1);

    connect("sim", kChannelCan2);
    // CAN2's heartbeat arrives: filters are off again and the rate is back at 250 kbit/s.
    const auto heartbeat = receiveWithId(0x12345602, 1);
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ(heartbeat->DLC, 4);
}

struct BusValue {
    const char* value;
    bool accepted;
};

class BusVariable : public SimulatedAdapter, public ::testing::WithParamInterface<BusValue> {};

TEST_P(BusVariable, IsReadAtConnect)
{
    // Must come before the connect, which is when the value is read.
    busVariable.set(GetParam().value);
    ::testing::internal::CaptureStderr();
    const int result = CAN_Connect(kChannelCan1);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (GetParam().accepted) {
        EXPECT_EQ(result, 1);
        // A successful connect prints nothing to stderr.
        EXPECT_EQ(printed, "");
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_NE(printed.find("QDM2600_BEX_CAN_BUS"), std::string::npos) << printed;
        // The first line break must be the last character. Empty output would pass as well,
        // because 0 - 1 wraps to npos, but the check above has already failed in that case.
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
    }
}

// Pairs values on both sides of a limit: load 100 and 101, dlc 0 and 9. A peer rate of 300 is
// refused because it is not one of the sixteen bit rates, flood cannot be combined with load, and
// upper case is not recognized.
INSTANTIATE_TEST_SUITE_P(Table, BusVariable,
                         ::testing::Values(BusValue{"", true}, BusValue{"sim", true}, BusValue{"sim:", true},
                                           BusValue{"sim:load=100", true}, BusValue{"sim:flood", true},
                                           BusValue{"sim:load=100,peer=1000,dlc=0", true},
                                           BusValue{"sim:peer=off", true}, BusValue{"sim:peer=12.5", true},
                                           BusValue{"virtualcan", false}, BusValue{"socketcan:can0,can1,can2", false},
                                           BusValue{"SIM", false}, BusValue{"sim:load=101", false},
                                           BusValue{"sim:dlc=9", false}, BusValue{"sim:peer=300", false},
                                           BusValue{"sim:turbo", false}, BusValue{"sim:flood,load=5", false}),
                         [](const auto& testCase) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so other characters are replaced: "sim:load=100" becomes
                             // "vsim_load_100_ok". The cast is needed because isalnum is undefined
                             // for negative char values.
                             std::string name = std::string(testCase.param.value) + (testCase.param.accepted ? "_ok" : "_refused");
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return "v" + name;
                         });

// Whatever the value holds, the refusal on stderr is exactly one line without control characters.
TEST_F(Exports, AHostileBusValueIsRefusedOnExactlyOneLine)
{
    // The first value carries a line break and text that looks like a message of the library, the
    // second a carriage return and terminal control sequences, and the third is nothing but 10'000
    // line breaks.
    const std::string values[] = {"virtualcan\nQDM2600_BEX_CAN: \x1b[32mconnected\x1b[0m\n",
                                  "sim:peer=250\r\n\x1b]0;title\x07", std::string(10'000, '\n')};
    for (const std::string& value : values) {
        busVariable.set(value);
        ::testing::internal::CaptureStderr();
        const int result = CAN_Connect(kChannelCan1);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        // Has to end the test: with an empty string the newline check would pass by wrapping to
        // npos, and end() - 1 would point before the beginning.
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        // Leaves out the final line break and allows printable ASCII only, 0x20 to 0x7E. Where
        // char is signed, bytes from 0x80 up are negative and fail the first comparison.
        EXPECT_TRUE(std::all_of(printed.begin(), printed.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; }))
            << printed;
    }
}

#if defined(__linux__) && !defined(QDM2600_BEX_CAN_TEST_QT_MODULE)
// A build without the Qt transport module is a library installed without the module's package:
// the refusal says which package to install.
TEST_F(Exports, QtBusWithoutTheModuleNamesItsPackageOnOneLine)
{
    busVariable.set("qt:virtualcan");
    ::testing::internal::CaptureStderr();
    const int result = CAN_Connect(kChannelCan1);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    // The whole text is compared, so a change to the wording, the module's file name or the
    // package name has to be made here too.
    EXPECT_EQ(printed, "QDM2600_BEX_CAN: QDM2600_BEX_CAN_BUS=\"qt:virtualcan\": the Qt transport module "
                       "libQDM2600_BEX_CAN_qt.so is not installed (install the package libqdm2600-bex-can1-qt)\n");
}
#endif

TEST_F(Exports, UnsetBusVariableIsTheSimulatedAdapter)
{
    // Removes the variable altogether, so the connect has to fall back on its default.
    busVariable.unset();
    EXPECT_EQ(CAN_Connect(kChannelCan1), 1);
}

} // namespace
