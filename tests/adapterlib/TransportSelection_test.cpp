/*
 * Checks how a bus value string is turned into a transport choice or a one-line refusal, without
 * connecting to a bus. Parsing gives a variant: a choice holding a table row and its option text,
 * or a string with the reason. For accepted simulator values the option text goes on to a second
 * parser, whose result is compared field by field. The remaining tests check the transport table
 * itself, the exact spellings of the peer rate, and how untrusted text is quoted in a refusal.
 */
#include "adapterlib/TransportSelection.h"

#include "adapterlib/sim/SimulatedBusOptions.h"

#include <gtest/gtest.h>

#include <set>
#include <algorithm>
#include <string>
#include <utility>

namespace {

// One accepted value and the options it must give; options the value leaves out are listed with
// their defaults.
struct Accepted {
    const char* value;
    unsigned load;
    bool flood;
    // In bits per second, although the value writes kbit/s: peer=12.5 gives 12'500. Empty stands
    // for peer=off.
    std::optional<std::uint32_t> peer;
    std::uint8_t dlc;
};

class AcceptedValues : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedValues, GiveTheirOptions)
{
    const auto parsed = TransportSelection::parse(GetParam().value);
    const auto* choice = std::get_if<TransportSelection::Choice>(&parsed);
    // The streamed std::get runs only when the assertion fails, so it does not throw on an
    // accepted value.
    ASSERT_NE(choice, nullptr) << std::get<std::string>(parsed);
    EXPECT_EQ(choice->kind->name, "sim");
    std::string why;
    // The selection keeps the options as text, so the numbers can be checked only after this
    // second parse.
    const auto options = SimulatedBusOptions::parse(choice->options, why);
    ASSERT_TRUE(options) << why;
    EXPECT_EQ(options->loadPercent, GetParam().load);
    EXPECT_EQ(options->flood, GetParam().flood);
    EXPECT_EQ(options->peerBitRate, GetParam().peer);
    EXPECT_EQ(options->generatedDlc, GetParam().dlc);
}

// The empty string, "sim" and "sim:" must all give the same defaults: load 0, no flood, 250'000
// bit/s and DLC 8. The rows with several options also show that their order is free.
INSTANTIATE_TEST_SUITE_P(Table, AcceptedValues,
                         ::testing::Values(Accepted{"", 0, false, 250'000, 8}, Accepted{"sim", 0, false, 250'000, 8},
                                           Accepted{"sim:", 0, false, 250'000, 8},
                                           Accepted{"sim:load=100", 100, false, 250'000, 8},
                                           Accepted{"sim:load=0", 0, false, 250'000, 8},
                                           Accepted{"sim:flood", 0, true, 250'000, 8},
                                           Accepted{"sim:load=100,peer=1000,dlc=0", 100, false, 1'000'000, 0},
                                           Accepted{"sim:dlc=3,peer=12.5", 0, false, 12'500, 3},
                                           Accepted{"sim:peer=31.25", 0, false, 31'250, 8},
                                           Accepted{"sim:peer=off,flood", 0, true, std::nullopt, 8}));

class RefusedValues : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedValues, GiveAOneLineReasonNamingTheVariable)
{
    const auto parsed = TransportSelection::parse(GetParam());
    const auto* why = std::get_if<std::string>(&parsed);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(why->find("QDM2600_BEX_CAN_BUS"), std::string::npos) << *why;
    // Searching for the raw value works because no row contains a character that the quoting
    // escapes.
    EXPECT_NE(why->find(GetParam()), std::string::npos) << *why;
    EXPECT_EQ(why->find('\n'), std::string::npos) << *why;
}

// Near misses of accepted values: wrong case, a longer name, numbers just out of range, a missing
// number, trailing text, a trailing comma, a value given to flood, and flood combined with load.
INSTANTIATE_TEST_SUITE_P(Table, RefusedValues,
                         ::testing::Values("virtualcan", "virtualcan:can0,can1", "socketcan:can0,can1,can2", "socketcan:..", "socketcan:a/b", "peakcan", "Sim",
                                           "sim:load=101", "sim:load=-1", "sim:load=", "sim:load=5x", "sim:dlc=9",
                                           "sim:peer=300", "sim:peer=0", "sim:peer=", "sim:flood=1", "sim:turbo",
                                           "sim:load=5,", "sim:flood,load=5", "simx"));

// A refused name lists every row's usage, so the message stays right as rows are added.
TEST(TransportTable, UnknownNameListsEveryTransport)
{
    const auto parsed = TransportSelection::parse("nosuchbus:x");
    const auto* why = std::get_if<std::string>(&parsed);
    ASSERT_NE(why, nullptr);
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(TransportSelection::kinds().empty());
    for (const TransportKind& kind : TransportSelection::kinds())
        EXPECT_NE(why->find(kind.usage), std::string::npos) << *why;
}

TEST(TransportTable, NamesAreUniqueAndEachRowIsComplete)
{
    std::set<std::string_view> names;
    for (const TransportKind& kind : TransportSelection::kinds()) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        // A colon ends the name within a value, as in "sim:load=100", so a name containing one
        // could not be selected.
        EXPECT_EQ(kind.name.find(':'), std::string_view::npos) << kind.name;
        EXPECT_EQ(kind.usage.substr(0, kind.name.size()), kind.name);
        EXPECT_NE(kind.check, nullptr);
        EXPECT_NE(kind.open, nullptr);
    }
}

// The sixteen rates as the library's README writes them, and nothing else.
TEST(PeerRate, TakesExactlyTheSixteenListedSpellings)
{
    const std::pair<const char*, std::uint32_t> listed[] = {
        {"12.5", 12'500}, {"16", 16'000},   {"20", 20'000},   {"25", 25'000},   {"31.25", 31'250}, {"40", 40'000},
        {"50", 50'000},   {"62.5", 62'500}, {"80", 80'000},   {"100", 100'000}, {"125", 125'000},  {"200", 200'000},
        {"250", 250'000}, {"400", 400'000}, {"500", 500'000}, {"1000", 1'000'000},
    };
    for (const auto& [text, bitsPerSecond] : listed) {
        std::string why;
        const auto options = SimulatedBusOptions::parse(std::string("peer=") + text, why);
        ASSERT_TRUE(options.has_value()) << text << ": " << why;
        EXPECT_EQ(options->peerBitRate, bitsPerSecond) << text;
    }
    // Many of these equal or round to a listed rate, so a lenient number parser would let them in:
    // 12.4996 kbit/s rounds to 12'500 bit/s, 0x3E8 is 1000, and 4294967546 is 2^32 + 250, which
    // wraps to 250 in 32 bits.
    for (const char* text : {"1e3", "2.5e2", "0250", "12.4996", "250.0004", "+250", "250.0", "12.50", "1000.",
                             ".5", "031.25", "62.50", "1E3", "0x3E8", " 250", "250 ", "-250", "inf", "nan", "250\n",
                             "4294967546", "12,5"}) {
        // Goes through the whole selection, so a bad rate must be refused there already, not only
        // when the options are parsed again.
        const auto parsed = TransportSelection::parse(std::string("sim:peer=") + text);
        EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    }
}

// A value with line breaks, terminal escape sequences or of any length is quoted escaped and cut:
// the reason stays one line of printable ASCII.
TEST(RefusedValue, IsQuotedEscapedAndCutToOneLine)
{
    struct Hostile {
        std::string value;
        std::string shown; // what the quoted value must contain
    };
    // The expected texts hold a literal backslash and letters where the value holds the control
    // byte. 10'000 x's must appear as 80 followed by "...". The literal after \x9b is split
    // because the hex escape would otherwise take in the digits 31.
    const Hostile cases[] = {
        {"virtualcan\nQDM2600_BEX_CAN: connected", "virtualcan\\nQDM2600_BEX_CAN: connected"},
        {"sim:\x1b[32mconnected\x1b[0m", "sim:\\x1b[32mconnected\\x1b[0m"},
        {"a\rb\tc\\d\"e", "a\\rb\\tc\\\\d\\\"e"},
        {"sim:load=1\x7f\xc3\xa9", "sim:load=1\\x7f\\xc3\\xa9"},
        {"sim:\x9b" "31m", "sim:\\x9b" "31m"},
        {std::string(10'000, 'x') + "\n", std::string(80, 'x') + "..."},
        {"sim:" + std::string(10'000, '\n'), "sim:\\n\\n"},
        {"sim:turbo\n" + std::string(5'000, 'y'), "sim:turbo\\n"},
        {"socketcan:a\nb", "a\\nb"},
#ifdef __linux__  // the interface name's own cut; elsewhere socketcan is refused by name
        {"socketcan:" + std::string(10'000, 'x'), std::string("\"").append(32, 'x') + "...\" is not an interface name"},
#endif
    };
    for (const Hostile& c : cases) {
        const auto parsed = TransportSelection::parse(c.value);
        const auto* why = std::get_if<std::string>(&parsed);
        ASSERT_NE(why, nullptr);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(why->rfind("QDM2600_BEX_CAN_BUS=\"", 0), 0u) << *why;
        EXPECT_NE(why->find(c.shown), std::string::npos) << *why;
        // Bytes from 0x80 up fail whether char is signed or not: negative values miss the lower
        // bound, the others the upper.
        EXPECT_TRUE(std::all_of(why->begin(), why->end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })) << *why;
        EXPECT_LE(why->size(), 600u) << *why;
    }
}

#ifndef __linux__
// The Linux transports are known by name elsewhere too, and refused in one line saying why.
TEST(LinuxOnlyTransports, AreRefusedWithTheReason)
{
    for (const char* value : {"socketcan", "socketcan:can0,can1", "qt:virtualcan", "qt:socketcan:can0"}) {
        const auto parsed = TransportSelection::parse(value);
        const auto* why = std::get_if<std::string>(&parsed);
        ASSERT_NE(why, nullptr) << value;
        // The value must stand complete between the quotes, directly followed by the reason.
        EXPECT_EQ(why->rfind(std::string("QDM2600_BEX_CAN_BUS=\"") + value + "\": ", 0), 0u) << *why;
        EXPECT_NE(why->find("Linux-only"), std::string::npos) << *why;
        EXPECT_EQ(why->find('\n'), std::string::npos) << *why;
    }
}
#endif

} // namespace
