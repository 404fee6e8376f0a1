#include "adapterlib/TransportSelection.h"

#include <gtest/gtest.h>

namespace {

struct Accepted {
    const char* value;
    unsigned load;
    bool flood;
    std::optional<std::uint32_t> peer;
    std::uint8_t dlc;
};

class AcceptedValues : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedValues, GiveTheirOptions)
{
    const auto parsed = TransportSelection::parse(GetParam().value);
    const auto* options = std::get_if<SimulatedBusOptions>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<std::string>(parsed);
    EXPECT_EQ(options->loadPercent, GetParam().load);
    EXPECT_EQ(options->flood, GetParam().flood);
    EXPECT_EQ(options->peerBitRate, GetParam().peer);
    EXPECT_EQ(options->generatedDlc, GetParam().dlc);
}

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
    EXPECT_NE(why->find(GetParam()), std::string::npos) << *why;
    EXPECT_EQ(why->find('\n'), std::string::npos) << *why;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedValues,
                         ::testing::Values("virtualcan", "virtualcan:can0,can1", "socketcan:can0", "peakcan", "Sim",
                                           "sim:load=101", "sim:load=-1", "sim:load=", "sim:load=5x", "sim:dlc=9",
                                           "sim:peer=300", "sim:peer=0", "sim:peer=", "sim:flood=1", "sim:turbo",
                                           "sim:load=5,", "sim:flood,load=5", "simx"));

} // namespace
