/*
 * Compares the text of the traffic lines with expected strings, character for character. One table
 * of frames goes through both the sent and the received formatter, with the count and time prefix
 * rebuilt by the test. Lines written out in full then check that prefix independently. Send
 * failures, the DLL version and the counter text have their own cases.
 */
#include "display/TrafficLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Single-digit parts make the zero padding visible: this time prints as 09:05:03:007.
constexpr LocalTime kTime{9, 5, 3, 7};

CAN_Message Frame(uint32_t id, uint16_t ide, uint16_t rtr, uint16_t dlc)
{
    CAN_Message message{};
    message.ID = id;
    message.IDE = ide;
    message.RTR = rtr;
    message.DLC = dlc;
    // All eight bytes are filled whatever the DLC is, so the DLC alone decides how many are
    // printed: 2 gives "0x19 0x20 ", and 15 still gives eight.
    const uint8_t data[8] = {0x19, 0x20, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F};
    std::memcpy(message.Data, data, sizeof data);
    return message;
}

struct FrameCase {
    const char* name;
    uint64_t count;
    LocalTime time;
    CAN_Message message;
    const char* tail; // the line after "<count> <time> <arrow> "
};

class FrameLines : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameLines, SentAndReceivedDifferOnlyInTheArrow)
{
    const FrameCase& c = GetParam();
    // The longest time, "23:59:59:999 ", takes 13 characters and a terminator.
    char time[24];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d ", c.time.hour, c.time.minute, c.time.second,
                  c.time.millisecond);
    const std::string head = std::to_string(c.count) + ' ' + time;
    EXPECT_EQ(FrameSentLine(c.count, c.time, c.message), head + "==> " + c.tail);
    EXPECT_EQ(FrameReceivedLine(c.count, c.time, c.message), head + "<== " + c.tail);
    // The line ends in a space even with DLC 0, where it is the one after "DATA:".
    EXPECT_TRUE(FrameReceivedLine(c.count, c.time, c.message).ends_with(' '));
}

// The names serve as test name suffixes, where gtest accepts letters, digits and underscores. IDE,
// RTR and DLC are printed as the numbers they hold, and the ID is not cut to 11 bits when IDE is
// 0, as 0x1FFFFFFF with IDE 1 and 0xFFFFFFFF in the widest line show at the upper end.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameLines,
    ::testing::Values(
        FrameCase{"Dlc0", 1, kTime, Frame(0x7FF, 0, 0, 0), "ID:0x7FF IDE:0 RTR:0 DLC:0 DATA: "},
        FrameCase{"Dlc2", 1, kTime, Frame(0x7FF, 0, 0, 2), "ID:0x7FF IDE:0 RTR:0 DLC:2 DATA: 0x19 0x20 "},
        FrameCase{"Dlc8", 42, kTime, Frame(0x123, 0, 0, 8),
                  "ID:0x123 IDE:0 RTR:0 DLC:8 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "},
        FrameCase{"Dlc15PrintsEightBytes", 3, kTime, Frame(0x1, 0, 0, 15),
                  "ID:0x1 IDE:0 RTR:0 DLC:15 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "},
        FrameCase{"Dlc65535", 3, kTime, Frame(0x1, 0, 0, 65535),
                  "ID:0x1 IDE:0 RTR:0 DLC:65535 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "},
        FrameCase{"ExtendedRemote", 7, kTime, Frame(0x1FFFFFFF, 1, 1, 1),
                  "ID:0x1FFFFFFF IDE:1 RTR:1 DLC:1 DATA: 0x19 "},
        FrameCase{"IdZero", 7, kTime, Frame(0, 0, 0, 0), "ID:0x0 IDE:0 RTR:0 DLC:0 DATA: "},
        FrameCase{"FieldsOf10And65535", 7, kTime, Frame(0xABCDEF, 10, 65535, 10),
                  "ID:0xABCDEF IDE:10 RTR:65535 DLC:10 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "},
        FrameCase{"WidestLine", std::numeric_limits<uint64_t>::max(), LocalTime{23, 59, 59, 999},
                  Frame(0xFFFFFFFF, 65535, 65535, 65535),
                  "ID:0xFFFFFFFF IDE:65535 RTR:65535 DLC:65535 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// These lines are literal, so an error shared by the formatter and the rebuilt prefix above cannot
// go unnoticed.
TEST(FrameLines, ExactLineWithTimePadding)
{
    EXPECT_EQ(FrameSentLine(1, kTime, Frame(0x7FF, 0, 0, 2)),
              "1 09:05:03:007 ==> ID:0x7FF IDE:0 RTR:0 DLC:2 DATA: 0x19 0x20 ");
    EXPECT_EQ(FrameReceivedLine(18446744073709551615u, LocalTime{23, 59, 59, 999}, Frame(0x0, 0, 0, 0)),
              "18446744073709551615 23:59:59:999 <== ID:0x0 IDE:0 RTR:0 DLC:0 DATA: ");
}

TEST(FrameLines, DataBytesAreTwoUpperCaseDigits)
{
    CAN_Message message = Frame(0x10, 0, 0, 3);
    // A zero byte keeps both digits, and 0x0a must come out as 0x0A.
    message.Data[0] = 0x00;
    message.Data[1] = 0x0a;
    message.Data[2] = 0xff;
    EXPECT_EQ(FrameReceivedLine(5, kTime, message), "5 09:05:03:007 <== ID:0x10 IDE:0 RTR:0 DLC:3 DATA: 0x00 0x0A 0xFF ");
}

struct FailureCase {
    int result;
    const char* line;
};

class SendFailureLines : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SendFailureLines, CarryTheTextForTheResult)
{
    EXPECT_EQ(SendFailureLine(12, kTime, GetParam().result), GetParam().line);
}

// Results 0, 2 and 3 have texts of their own, while 7 and -1 both get the general one. Result 1 is
// absent because it means the frame was sent.
INSTANTIATE_TEST_SUITE_P(Results, SendFailureLines,
                         ::testing::Values(FailureCase{0, "12 09:05:03:007 ==> Transmit Fail!!!"},
                                           FailureCase{2, "12 09:05:03:007 ==> Transmit Pending!!!"},
                                           FailureCase{3, "12 09:05:03:007 ==> Transmit Buffer full!!!"},
                                           FailureCase{7, "12 09:05:03:007 ==> Can't send message!!!"},
                                           FailureCase{-1, "12 09:05:03:007 ==> Can't send message!!!"}));

TEST(TrafficLines, DllVersionLine)
{
    EXPECT_EQ(DllVersionLine(1, 3), "DLL ver 1.3");
    // The two numbers are printed separately, so 10 keeps its zero, and a negative number keeps
    // its sign.
    EXPECT_EQ(DllVersionLine(-1, 10), "DLL ver -1.10");
}

TEST(TrafficLines, CounterTextIsPlainUnsignedDecimal)
{
    EXPECT_EQ(CounterText(0), "0");
    EXPECT_EQ(CounterText(1000), "1000");
    // A signed conversion would turn this value into -1.
    EXPECT_EQ(CounterText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

} // namespace
