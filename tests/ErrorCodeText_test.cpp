/*
 * Checks the text given for an error byte with one parameterised test run over a table of codes
 * and expected texts. Bytes with a text of their own and bytes without one go through the same
 * comparison.
 */
#include "settings/ErrorCodeText.h"

#include <gtest/gtest.h>

namespace {
struct ErrorCase {
    uint8_t code;
    const char* text;
};

class ErrorCodeTextTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCodeTextTest, NamesTheWholeByte)
{
    // Widened to int because a stream prints a uint8_t as a character.
    EXPECT_EQ(ErrorCodeText(GetParam().code), GetParam().text) << int{GetParam().code};
}

// 0x11 shares its high digit with 0x10 yet is undefined.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorCodeTextTest,
    ::testing::Values(ErrorCase{0x00, "No error."}, ErrorCase{0x10, "Stuff error!!!"}, ErrorCase{0x20, "Form error!!!"},
                      ErrorCase{0x30, "ACK error!!!"}, ErrorCase{0x40, "Bit Recessive error!!!"},
                      ErrorCase{0x50, "Bit Dominant error!!!"}, ErrorCase{0x60, "CRC error!!!"},
                      ErrorCase{0x70, "Software set error!!!"}, ErrorCase{0xFF, "command error!!!"},
                      ErrorCase{0x05, "Undefined error!!! (0x5)."}, ErrorCase{0x11, "Undefined error!!! (0x11)."},
                      ErrorCase{0x80, "Undefined error!!! (0x80)."}, ErrorCase{0xFE, "Undefined error!!! (0xFE)."}));
} // namespace
