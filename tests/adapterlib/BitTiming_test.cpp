/*
 * Checks the arithmetic that turns a CAN frame into time on the bus: rate code to bit rate, frame
 * to number of bits, bits to duration. The lengths build on each other, from the unstuffed bits
 * through the stuff bits to a fixed tail that depends on whether the frame was acknowledged.
 * Tables fix exact values, and a sweep over many frames checks the bounds and the sums.
 */
#include "adapterlib/device/BitTiming.h"

#include <gtest/gtest.h>

namespace {

CanFrame frame(std::uint32_t id, bool extended, bool remote, std::uint8_t dlc, std::uint8_t fill = 0)
{
    CanFrame result;
    result.id = id;
    result.extended = extended;
    result.remote = remote;
    result.dlc = dlc;
    result.data.fill(fill);
    return result;
}

TEST(BitTiming, RateCodesFollowTheWindowsTable)
{
    const std::uint32_t expected[] = {12'500,  16'000,  20'000,  25'000,  31'250,  40'000,  50'000,  62'500,
                                      80'000,  100'000, 125'000, 200'000, 250'000, 400'000, 500'000, 1'000'000};
    // The array index is the rate code, so the order of the entries matters: index 12 holds
    // 250'000, the default rate checked at the end.
    for (unsigned code = 0; code < 16; ++code)
        EXPECT_EQ(BitTiming::bitRateForCode(code), expected[code]) << code;
    for (unsigned code : {16u, 100u, 0xFFFFFFFFu})
        EXPECT_FALSE(BitTiming::bitRateForCode(code)) << code;
    EXPECT_EQ(BitTiming::bitRateForCode(12), BitTiming::kDefaultBitRate);
}

struct UnstuffedCase {
    CanFrame frame;
    int bits;  // SOF to end of CRC
};

class UnstuffedLength : public ::testing::TestWithParam<UnstuffedCase> {};

TEST_P(UnstuffedLength, CountsEveryField)
{
    EXPECT_EQ(BitTiming::unstuffedBits(GetParam().frame), GetParam().bits);
}

// Standard: SOF 1, identifier 11, RTR, IDE and a reserved bit 3, DLC 4, CRC 15, together 34.
// Extended frames add SRR, 18 identifier bits and a second reserved bit, giving 54. Eight data
// bytes add 64.
INSTANTIATE_TEST_SUITE_P(Table, UnstuffedLength,
                         ::testing::Values(UnstuffedCase{frame(0x555, false, false, 0), 34},
                                           UnstuffedCase{frame(0x555, false, false, 8), 98},
                                           UnstuffedCase{frame(0x555, false, true, 8), 34},  // no data field
                                           UnstuffedCase{frame(0x1555, true, false, 0), 54},
                                           UnstuffedCase{frame(0x1555, true, false, 8), 118}));

TEST(BitTiming, AllDominantFrameNeedsAStuffBitAfterEveryFiveBits)
{
    // SOF, identifier 0, control and CRC 0 are 34 dominant bits: a stuff bit after each five.
    const CanFrame zero = frame(0, false, false, 0);
    EXPECT_EQ(BitTiming::stuffBits(zero), 6);
    // The 13 bits are CRC delimiter, ACK slot, ACK delimiter, 7 of end of frame and 3 of
    // interframe space, so this frame takes 53.
    EXPECT_EQ(BitTiming::acknowledgedFrameBits(zero), 34 + 6 + 13);
}

TEST(BitTiming, StuffBitsStayWithinTheWorstCase)
{
    // The odd step switches between standard and extended on each round, and id % 9 runs through
    // every DLC from 0 to 8.
    for (std::uint32_t id = 0; id <= 0x7FF; id += 7) {
        for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x0F}, std::uint8_t{0x55}}) {
            const CanFrame f = frame(id, id % 2 == 1, false, static_cast<std::uint8_t>(id % 9), fill);
            const int stuffable = BitTiming::unstuffedBits(f);
            EXPECT_GE(BitTiming::stuffBits(f), 0);
            // A stuff bit counts towards the next run, so after the first five bits four more can
            // be enough: 34 bits allow at most 33 / 4 = 8.
            EXPECT_LE(BitTiming::stuffBits(f), (stuffable - 1) / 4);
            EXPECT_EQ(BitTiming::acknowledgedFrameBits(f), stuffable + BitTiming::stuffBits(f) + 13);
            // No acknowledgement: up to the ACK slot, then a 14-bit error frame and the space.
            EXPECT_EQ(BitTiming::unacknowledgedAttemptBits(f), stuffable + BitTiming::stuffBits(f) + 2 + 14 + 3);
        }
    }
}

TEST(BitTiming, AlternatingDataNeedsNoStuffBitsInTheData)
{
    const CanFrame alternating = frame(0x555, false, false, 8, 0x55);
    const CanFrame solid = frame(0x555, false, false, 8, 0x00);
    EXPECT_LT(BitTiming::stuffBits(alternating), BitTiming::stuffBits(solid));
}

TEST(BitTiming, DurationIsBitsOverRate)
{
    // One bit lasts 1, 80 and 32 microseconds at these rates, so the expected values are exact and
    // no rounding is involved.
    EXPECT_EQ(BitTiming::duration(47, 1'000'000), std::chrono::microseconds(47));
    EXPECT_EQ(BitTiming::duration(1, 12'500), std::chrono::microseconds(80));
    EXPECT_EQ(BitTiming::duration(3, 31'250), std::chrono::microseconds(96));
}

} // namespace
