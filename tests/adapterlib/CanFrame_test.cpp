/*
 * Checks the conversion between the CAN_Message record that callers pass and the CanFrame used
 * inside, and the order in which frames win the bus. Records go through fromMessage, whose empty
 * result means the record was refused, and a valid one goes back through toMessage to be compared
 * byte for byte. The arbitration test works on frames alone: the smaller key wins.
 */
#include "adapterlib/device/CanFrame.h"
#include "tests/adapterlib/support/Records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CAN_Message message(std::uint16_t ide, std::uint32_t id, std::uint16_t dlc, std::uint16_t rtr)
{
    CAN_Message m{};
    m.IDE = ide;
    m.ID = id;
    m.DLC = dlc;
    m.RTR = rtr;
    return m;
}

struct RecordCase {
    CAN_Message record;
    bool valid;
};

class RecordValidity : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordValidity, FollowsTheFieldRanges)
{
    EXPECT_EQ(CanFrame::fromMessage(GetParam().record).has_value(), GetParam().valid);
}

// The limits are tested from both sides, and the one for the identifier depends on IDE: 0x7FF is
// the last standard value, 0x1FFFFFFF the last extended one. A remote frame may have DLC 8
// although it carries no data.
INSTANTIATE_TEST_SUITE_P(Table, RecordValidity,
                         ::testing::Values(RecordCase{message(0, 0x7FF, 8, 0), true},
                                           RecordCase{message(0, 0x800, 8, 0), false},
                                           RecordCase{message(1, 0x1FFFFFFF, 0, 1), true},
                                           RecordCase{message(1, 0x20000000, 0, 0), false},
                                           RecordCase{message(2, 0x10, 0, 0), false},
                                           RecordCase{message(0xFFFF, 0x10, 0, 0), false},
                                           RecordCase{message(0, 0x10, 9, 0), false},
                                           RecordCase{message(0, 0x10, 0xFFFF, 0), false},
                                           RecordCase{message(0, 0x10, 0, 2), false},
                                           RecordCase{message(0, 0x10, 8, 1), true}));

TEST(CanFrame, RecordRoundTripKeepsEveryFieldAndZeroesTheGap)
{
    CAN_Message in = message(1, 0x1ABCDEF, 3, 0);
    // All eight bytes are set although the DLC is 3, so the bytes past the DLC must survive the
    // round trip too.
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(in.Data, data, 8);
    in.gap = 0xBEEF;
    const auto frame = CanFrame::fromMessage(in);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->extended);
    EXPECT_FALSE(frame->remote);
    EXPECT_EQ(frame->id, 0x1ABCDEFu);
    EXPECT_EQ(frame->dlc, 3);

    CAN_Message out;
    // With this pattern in place, a field that toMessage failed to write would show up in the
    // comparison.
    std::memset(&out, 0xA5, sizeof out);
    frame->toMessage(out);
    // The gap is the one place where the output must differ from the input: 0xBEEF went in, 0 has
    // to come out.
    in.gap = 0;
    EXPECT_EQ(std::memcmp(&in, &out, sizeof out), 0);
}

// Shifting by 18 puts 0x100 into the upper 11 of the 29 identifier bits, where it meets a standard
// identifier during arbitration.
TEST(CanFrame, ArbitrationKeyOrdersLikeTheBus)
{
    // Each frame beats the next one.
    const CanFrame order[] = {
        canFrame(0x100, false, false),          // standard data
        canFrame(0x100, false, true),           // same identifier, remote: RTR recessive
        canFrame(0x100 << 18, true, false),     // extended with the same base: SRR and IDE recessive
        canFrame((0x100 << 18) | 1, true, false),
        canFrame((0x100 << 18) | 1, true, true),
        canFrame(0x101, false, false),          // a higher base identifier loses to all of the above
        canFrame(0x1FFFFFFF, true, true),
    };
    // Comparing neighbours is enough, since a strict order between each pair gives the order of
    // the whole list.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_LT(order[i].arbitrationKey(), order[i + 1].arbitrationKey()) << i;
}

} // namespace
