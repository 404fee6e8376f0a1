#include "fields/ParseHexField.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HexCase {
    std::string text;
    uint32_t value;
};

class ParseHexFieldTable : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexFieldTable, GivesTheValue)
{
    EXPECT_EQ(ParseHexField(GetParam().text.c_str()), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexFieldTable,
    ::testing::Values(HexCase{"7FF", 0x7FF}, HexCase{"7ff", 0x7FF}, HexCase{"", 0}, HexCase{"0x1A", 0x1A},
                      HexCase{"0X1a", 0x1A}, HexCase{"1 2", 0x102}, HexCase{"G", 0}, HexCase{"G1", 0x01},
                      HexCase{"1G", 0x10}, HexCase{"-5", 0x05}, HexCase{"FFFFFFFF", 0xFFFFFFFF},
                      HexCase{"ffffffff", 0xFFFFFFFF}, HexCase{"123456789", 0x23456789},
                      HexCase{"FFFFFFFFFF", 0xFFFFFFFF}, HexCase{"ABCDEF0123", 0xCDEF0123},
                      HexCase{"1        ", 0}, // the digit sits at the ninth place from the right
                      HexCase{"1       ", 0x10000000}, HexCase{"abcdef", 0xABCDEF},
                      // bytes above 0x7F are no digits but hold their place
                      HexCase{"1\xC3\xA9", 0x100}, HexCase{"\xFF" "A", 0x0A}, HexCase{"\xE1", 0}));

// A data byte is the low 8 bits of the field's value.
TEST(ParseHexField, DataByteIsTheLowByte)
{
    EXPECT_EQ(static_cast<uint8_t>(ParseHexField("1FF")), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(ParseHexField("100")), 0x00);
}

} // namespace
