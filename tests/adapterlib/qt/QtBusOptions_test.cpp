/*
 * Runs QtBusOptions::parse over one table of values it must accept and one it must refuse. The
 * result holds either the options or a reason as text, so each test first asserts which of the two
 * it got and only then looks inside.
 */
#include "adapterlib/qt/QtBusOptions.h"
#include "tests/adapterlib/support/ParamName.h"

#include <gtest/gtest.h>

namespace {

struct Accepted {
    const char* name;
    const char* value;
    const char* plugin;
    std::vector<std::string> devices;
    // An empty string means the value named no devices at all; nullopt means it named some, but
    // none for this channel.
    std::optional<std::string> can1;
    std::optional<std::string> can2;
};

class QtBusAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(QtBusAccepted, GivePluginAndDevicePerChannel)
{
    const auto parsed = QtBusOptions::parse(GetParam().value);
    const auto* options = std::get_if<QtBusOptions>(&parsed);
    // Stops the test before the null pointer is used below. The streamed reason is evaluated only
    // on failure, when the result holds the string, so std::get does not throw on success.
    ASSERT_NE(options, nullptr) << std::get<std::string>(parsed);
    EXPECT_EQ(options->plugin, GetParam().plugin);
    EXPECT_EQ(options->devices, GetParam().devices);
    EXPECT_EQ(options->deviceFor(1), GetParam().can1);
    EXPECT_EQ(options->deviceFor(2), GetParam().can2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QtBusAccepted,
    ::testing::Values(Accepted{"PluginDefaults", "virtualcan", "virtualcan", {}, "", ""},
                      Accepted{"TwoDevices", "peakcan:usb0,usb1", "peakcan", {"usb0", "usb1"}, "usb0", "usb1"},
                      Accepted{"OneDeviceLeavesCan2Unnamed", "socketcan:can0", "socketcan", {"can0"}, "can0", std::nullopt},
                      Accepted{"UrlWithColons", "virtualcan:tcp://localhost:31470/can0", "virtualcan",
                               {"tcp://localhost:31470/can0"}, "tcp://localhost:31470/can0", std::nullopt},
                      Accepted{"TwoUrls", "virtualcan:tcp://127.0.0.1:1/can0,tcp://127.0.0.1:1/can1", "virtualcan",
                               {"tcp://127.0.0.1:1/can0", "tcp://127.0.0.1:1/can1"}, "tcp://127.0.0.1:1/can0",
                               "tcp://127.0.0.1:1/can1"}),
    ParamName());

struct Refused {
    const char* name;
    const char* value;
};

class QtBusRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(QtBusRefused, GiveAOneLineReason)
{
    const auto parsed = QtBusOptions::parse(GetParam().value);
    const auto* why = std::get_if<std::string>(&parsed);
    ASSERT_NE(why, nullptr);
    EXPECT_FALSE(why->empty());
    // The Newline row has a line break in the value itself, so a reason quoting it unescaped would
    // fail here.
    EXPECT_EQ(why->find('\n'), std::string::npos);
}

// A colon promises devices: "virtualcan" alone is accepted above, "virtualcan:" is refused. Empty
// list items are refused too, not skipped.
INSTANTIATE_TEST_SUITE_P(Table, QtBusRefused,
                         ::testing::Values(Refused{"Empty", ""}, Refused{"NoPlugin", ":can0"},
                                           Refused{"ColonWithoutDevice", "virtualcan:"},
                                           Refused{"EmptyFirstDevice", "virtualcan:,can1"},
                                           Refused{"EmptySecondDevice", "virtualcan:can0,"},
                                           Refused{"ThreeDevices", "virtualcan:can0,can1,can0"},
                                           Refused{"Space", "virtualcan:can 0"},
                                           Refused{"Newline", "virtualcan:can0\ncan1"}),
    ParamName());

} // namespace
