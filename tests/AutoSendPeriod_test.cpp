/*
 * Checks how the auto-send period is read from text, running one test body over a table of inputs
 * and expected numbers.
 */
#include "traffic/AutoSendPeriod.h"

#include <gtest/gtest.h>

namespace {
struct PeriodCase {
    const char* text;
    int32_t period;
};

class AutoSendPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(AutoSendPeriodTest, ReadsTheTextAsASignedDecimal)
{
    EXPECT_EQ(ParseAutoSendPeriod(GetParam().text), GetParam().period) << '"' << GetParam().text << '"';
}

// Leading white space is skipped, one sign is taken and reading stops at the first non-digit, so
// "12 34" gives 12 and "- 5" gives 0. Values past either end of int32_t stick at that end. The
// lowest is written as -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Texts, AutoSendPeriodTest,
                         ::testing::Values(PeriodCase{"1000", 1000}, PeriodCase{"250ms", 250},
                                           PeriodCase{"abc", 0}, PeriodCase{"", 0}, PeriodCase{" -5", -5},
                                           PeriodCase{"+12", 12}, PeriodCase{"\t\n 7", 7}, PeriodCase{"- 5", 0},
                                           PeriodCase{"+-5", 0}, PeriodCase{"12 34", 12},
                                           PeriodCase{"2147483647", 2147483647},
                                           PeriodCase{"2147483648", 2147483647},
                                           PeriodCase{"99999999999", 2147483647},
                                           PeriodCase{"-2147483648", -2147483647 - 1},
                                           PeriodCase{"-99999999999", -2147483647 - 1},
                                           PeriodCase{"000000000000000000000042", 42}));
} // namespace
