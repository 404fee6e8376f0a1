/*
 * Checks which CAN frames a set of filter slots lets through. A table of cases feeds one
 * parameterized test, which programs a case's slots in order into a new filter and then asks it
 * about a single frame. Refused slots and reset have tests of their own, because they need further
 * calls on a filter that already holds a setting.
 */
#include "adapterlib/device/AcceptanceFilter.h"

#include "tests/adapterlib/support/ParamName.h"
#include "tests/adapterlib/support/Records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Activation defaults to 1, so a sixth argument in the rows below marks a slot that is disabled
// (0) or invalid (2).
CAN_Filter slot(std::uint16_t number, std::uint32_t id, std::uint32_t mask, std::uint16_t rtr, std::uint16_t ide,
                std::uint16_t activation = 1)
{
    return filterSlot(number, id, mask, rtr, ide, activation);
}

struct FilterCase {
    const char* name;
    // Programmed in this order, so a later entry with the same number replaces the earlier one.
    std::vector<CAN_Filter> slots;
    CanFrame frame;
    bool accepted;
};

class AcceptanceRule : public ::testing::TestWithParam<FilterCase> {};

TEST_P(AcceptanceRule, DecidesByIdMaskIdeAndRtr)
{
    AcceptanceFilter filter;
    // A refused slot must end the test here: with no slot enabled the filter accepts everything,
    // and an expected true would then pass for the wrong reason.
    for (const CAN_Filter& s : GetParam().slots)
        ASSERT_TRUE(filter.set(s));
    EXPECT_EQ(filter.accepts(GetParam().frame), GetParam().accepted);
}

// Identifiers are compared only where the mask has a 1: 0x100 and 0x101 differ in bit 0, which
// 0x7FF checks and 0x7FE leaves out. IDE and RTR are compared even when the mask is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptanceRule,
    ::testing::Values(
        FilterCase{"NoSlotEnabledAcceptsAll", {}, canFrame(0x7FF, false, true), true},
        FilterCase{"OnlyDisabledSlotsAcceptAll", {slot(0, 0x100, 0x7FF, 0, 0, 0)}, canFrame(0x200, false, false), true},
        FilterCase{"ExactMatch", {slot(0, 0x100, 0x7FF, 0, 0)}, canFrame(0x100, false, false), true},
        FilterCase{"OneBitDiffers", {slot(0, 0x100, 0x7FF, 0, 0)}, canFrame(0x101, false, false), false},
        FilterCase{"MaskedBitMayDiffer", {slot(0, 0x100, 0x7FE, 0, 0)}, canFrame(0x101, false, false), true},
        FilterCase{"ZeroMaskAcceptsAnyId", {slot(0, 0x100, 0, 0, 0)}, canFrame(0x7FF, false, false), true},
        FilterCase{"IdeMustMatch", {slot(0, 0x100, 0, 0, 1)}, canFrame(0x100, false, false), false},
        FilterCase{"RtrMustMatch", {slot(0, 0x100, 0, 1, 0)}, canFrame(0x100, false, false), false},
        FilterCase{"RemoteSlotTakesRemoteFrames", {slot(0, 0x100, 0x7FF, 1, 0)}, canFrame(0x100, false, true), true},
        FilterCase{"ExtendedMaskOnLowBits", {slot(0, 0x100, 0x7FF, 0, 1)}, canFrame(0x1FFFF100, true, false), true},
        FilterCase{"ExtendedFullMask", {slot(0, 0x100, 0x1FFFFFFF, 0, 1)}, canFrame(0x1FFFF100, true, false), false},
        FilterCase{"WideMaskBitsIgnored", {slot(0, 0x100, 0xFFFFFFFF, 0, 0)}, canFrame(0x100, false, false), true},
        FilterCase{"AnyEnabledSlotSuffices",
                   {slot(0, 0x100, 0x7FF, 0, 0), slot(13, 0x200, 0x7FF, 0, 0)},
                   canFrame(0x200, false, false),
                   true},
        FilterCase{"DisabledSlotDoesNotAccept",
                   {slot(0, 0x100, 0x7FF, 0, 0), slot(1, 0x200, 0x7FF, 0, 0, 0)},
                   canFrame(0x200, false, false),
                   false},
        FilterCase{"ReprogrammedSlotForgetsOldSetting",
                   {slot(5, 0x200, 0x7FF, 0, 0), slot(5, 0x300, 0x7FF, 0, 0)},
                   canFrame(0x200, false, false),
                   false}),
    ParamName());

TEST(AcceptanceFilter, RefusesInvalidSlotsAndKeepsItsSetting)
{
    AcceptanceFilter filter;
    ASSERT_TRUE(filter.set(slot(13, 0x100, 0x7FF, 0, 0)));
    // Each entry breaks one rule: slot number above 13, RTR, IDE or activation above 1, an
    // identifier over 11 bits for standard or over 29 bits for extended.
    for (const CAN_Filter& bad : {slot(14, 0x200, 0x7FF, 0, 0), slot(0, 0x200, 0x7FF, 2, 0), slot(0, 0x200, 0x7FF, 0, 2),
                                  slot(0, 0x200, 0x7FF, 0, 0, 2), slot(0, 0x800, 0x7FF, 0, 0),
                                  slot(0, 0x20000000, 0, 0, 1)})
        EXPECT_FALSE(filter.set(bad));
    EXPECT_TRUE(filter.accepts(canFrame(0x100, false, false)));
    // 0x200 would pass if a refused slot had been stored or if slot 13 had been lost, since a
    // filter without enabled slots accepts all.
    EXPECT_FALSE(filter.accepts(canFrame(0x200, false, false)));
}

TEST(AcceptanceFilter, ResetDisablesEverySlot)
{
    AcceptanceFilter filter;
    ASSERT_TRUE(filter.set(slot(0, 0x100, 0x7FF, 0, 0)));
    filter.reset();
    // Slot 0 would reject 0x200, so it passes only because the reset left no slot enabled.
    EXPECT_TRUE(filter.accepts(canFrame(0x200, false, false)));
}

} // namespace
