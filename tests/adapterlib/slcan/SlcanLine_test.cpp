// The slcan line parser and the transport's tables, without a port: events of every kind, frames
// both ways, the port list, the rates with a command, the flags' codes and the version reply.
#include "adapterlib/slcan/SlcanLine.h"
#include "adapterlib/slcan/SlcanTransport.h"
#include "tests/adapterlib/support/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Kind = SlcanEvent::Kind;

// Feeds `bytes` cut every `piece` bytes.
std::vector<SlcanEvent> eventsOf(std::string_view bytes, std::size_t piece)
{
    // One parser lives across the pieces, so a line cut in the middle is finished by a later feed.
    SlcanLineParser parser;
    std::vector<SlcanEvent> events;
    const auto keep = [&](const SlcanEvent& event) { events.push_back(event); };
    while (!bytes.empty()) {
        parser.feed(bytes.substr(0, piece), keep);
        // The last piece may be shorter than `piece`. substr shortens itself, but remove_prefix
        // past the end is undefined, hence the min. A `piece` of 0 would never shorten the view
        // and loop for ever.
        bytes.remove_prefix(std::min(piece, bytes.size()));
    }
    return events;
}

CanFrame frameOf(const CAN_Message& message) { return CanFrame::fromMessage(message).value(); }

TEST(SlcanLineParser, GivesEachEventInOrderHoweverTheBytesAreCut)
{
    // A BEL is an event by itself, without a CR, and the LF before V1013 is dropped rather than
    // becoming part of the text. The line of 100 x is too long and gives no event, so eight kinds
    // are expected; the frame behind it shows that the parser picks up again at the next CR.
    const std::string bytes = "\rz\rZ\r\at1232aabb\r\nV1013\rjunk\r" + std::string(100, 'x') + "\rT000000015FF00112233\r";
    const std::vector<Kind> kinds = {Kind::Ok, Kind::TransmitOk, Kind::TransmitOk, Kind::Bell, Kind::Frame,
                                     Kind::Text, Kind::Text, Kind::Frame};
    // From one byte at a time up to the whole input in one feed, so each byte boundary is a cut at
    // least once.
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
        const auto events = eventsOf(bytes, piece);
        // ASSERT, because the checks below index into events.
        ASSERT_EQ(events.size(), kinds.size()) << "piece " << piece;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(events[i].kind, kinds[i]) << "piece " << piece << " event " << i;
        EXPECT_EQ(events[4].frame, frameOf(dataFrame(0x123, 0, {0xAA, 0xBB})));
        EXPECT_EQ(events[5].text, "V1013");
        EXPECT_EQ(events[6].text, "junk");
        // T, the eight digits 00000001, the DLC 5 and five data bytes.
        EXPECT_EQ(events[7].frame, frameOf(dataFrame(1, 1, {0xFF, 0x00, 0x11, 0x22, 0x33})));
    }
}

TEST(SlcanLineParser, ResetForgetsALineBegun)
{
    SlcanLineParser parser;
    std::vector<SlcanEvent> events;
    parser.feed("t12", [&](const SlcanEvent& event) { events.push_back(event); });
    // Without the reset the next feed would complete the line t12t3210, which is no frame; with it
    // the t3210 stands alone and gives identifier 0x321 with DLC 0.
    parser.reset();
    parser.feed("t3210\r", [&](const SlcanEvent& event) { events.push_back(event); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame, frameOf(dataFrame(0x321, 0, {})));
}

TEST(SlcanFrame, LinesAndCommandsAgree)
{
    // Both directions use this table, so its lines are in the exact form the library writes:
    // upper-case digits, three for a standard identifier and eight for an extended one.
    // T1FFFFFFF1AB is identifier 1FFFFFFF, DLC 1, data AB.
    const std::pair<const char*, CanFrame> cases[] = {
        {"t0000", frameOf(dataFrame(0, 0, {}))},
        {"t7FF80102030405060708", frameOf(dataFrame(0x7FF, 0, {1, 2, 3, 4, 5, 6, 7, 8}))},
        {"T1FFFFFFF1AB", frameOf(dataFrame(0x1FFFFFFF, 1, {0xAB}))},
        {"r1238", frameOf(remoteFrame(0x123, 0, 8))},
        {"R000000000", frameOf(remoteFrame(0, 1, 0))},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(parseSlcanFrame(line), expected) << line;
        EXPECT_EQ(slcanSendCommand(expected), std::string(line) + "\r");
        // Four more hex digits, in either case, are a timestamp and leave the frame unchanged.
        EXPECT_EQ(parseSlcanFrame(std::string(line) + "12aF"), expected) << line << " with a timestamp";
    }
    // Remote frames with DLC bytes after the DLC, as can-utils' slcanpty writes them.
    const std::pair<const char*, CanFrame> remoteWithBytes[] = {
        {"R1FFFFFFF80000000000000000", frameOf(remoteFrame(0x1FFFFFFF, 1, 8))},
        {"R1FFFFFFF8000000000000000012aF", frameOf(remoteFrame(0x1FFFFFFF, 1, 8))},
        {"r7FF3000000", frameOf(remoteFrame(0x7FF, 0, 3))},
        {"r7FF3000000FFFF", frameOf(remoteFrame(0x7FF, 0, 3))},
    };
    // These are only parsed, not compared with the command, because the library writes a remote
    // frame without data bytes. For DLC 3 the six zeros are the three bytes, and the FFFF after
    // them is a timestamp.
    for (const auto& [line, expected] : remoteWithBytes)
        EXPECT_EQ(parseSlcanFrame(line), expected) << line;
    // Each fails for a length, digit or range. After r7FF3 there may be 0, 4, 6 or 10 digits, so 5
    // and 7 are refused. t8000 has an identifier above 0x7FF, T200000000 one above 29 bits, and
    // t1239 a DLC above 8.
    for (const char* bad : {"", "t", "t123", "t1239", "r7FF300000", "r7FF30000000", "R1FFFFFFF2000G", "t800", "t8000", "t1231", "t1231A", "t1231AAB", "t1231AA123",
                            "T20000000", "T200000000", "T1234567", "r1239", "r12381", "t12G0", "t1232AAGG", "x1230",
                            "t1231AA12345", " t1230"})
        EXPECT_FALSE(parseSlcanFrame(bad)) << bad;
}

TEST(SlcanPorts, TakeOneOrTwoPortsEachWithAnOptionalBaud)
{
    using Port = SlcanTransport::Port;
    // A comma separates the ports and an @ starts the baud; a port without one gets 115200, also
    // when the other port names its own.
    const std::pair<const char*, std::vector<Port>> good[] = {
        {"/dev/ttyACM0", {{"/dev/ttyACM0", 115200}}},
        {"COM5@9600", {{"COM5", 9600}}},
        {"\\\\.\\COM12,/dev/ttyUSB1@1000000", {{"\\\\.\\COM12", 115200}, {"/dev/ttyUSB1", 1000000}}},
    };
    for (const auto& [value, ports] : good) {
        const auto parsed = SlcanTransport::parsePorts(value);
        // parsePorts returns either the ports or a string saying what is wrong, so a null here
        // means the value was refused.
        const auto* got = std::get_if<std::vector<Port>>(&parsed);
        ASSERT_NE(got, nullptr) << value;
        ASSERT_EQ(got->size(), ports.size()) << value;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            EXPECT_EQ((*got)[i].name, ports[i].name) << value;
            EXPECT_EQ((*got)[i].baud, ports[i].baud) << value;
        }
    }
    // An empty name, a third port, a baud that is missing, zero, negative or too large, and a
    // control character in the name each refuse the whole value.
    for (const char* bad : {"", ",", "a,", ",b", "a,b,c", "a@", "a@0", "a@x", "a@-5", "a@99999999999", "@9600", "a\nb"})
        EXPECT_TRUE(std::holds_alternative<std::string>(SlcanTransport::parsePorts(bad))) << bad;
}

TEST(SlcanTables, RatesFlagsAndVersions)
{
    EXPECT_EQ(SlcanTransport::rateDigit(250'000), '5');
    EXPECT_EQ(SlcanTransport::rateDigit(1'000'000), '8');
    EXPECT_FALSE(SlcanTransport::rateDigit(800'000)) << "not one of the adapter's rates";
    EXPECT_FALSE(SlcanTransport::rateDigit(12'500));
    // The whole range of a status byte except 0, which means no error and is checked on its own
    // below.
    for (unsigned flags = 1; flags < 256; ++flags) {
        const std::uint8_t code = SlcanTransport::codeForStatusFlags(static_cast<std::uint8_t>(flags));
        EXPECT_GE(code, 0x80) << flags;
        EXPECT_LE(code, 0x87) << flags;
    }
    EXPECT_EQ(SlcanTransport::codeForStatusFlags(0), 0);
    // Bits 0 and 7 are both set and the highest one decides: 0x80 + 7 = 0x87.
    EXPECT_EQ(SlcanTransport::codeForStatusFlags(0x81), 0x87);
    EXPECT_EQ(SlcanTransport::versionInReply("V1013"), 13);
    // Only the last two characters must be decimal digits; the two after the V may be letters.
    EXPECT_EQ(SlcanTransport::versionInReply("VAB07"), 7);
    // Refused for a wrong length, a first letter other than a capital V, or a non-digit among the
    // last two characters.
    for (const char* bad : {"", "V", "V101", "V10133", "v1013", "V10A3", "N1013", "V 013"})
        EXPECT_FALSE(SlcanTransport::versionInReply(bad)) << bad;
}

} // namespace
