// The Qt part of QDM2600_BEX_CAN_BUS: "qt:<plugin>[:<device for CAN1>[,<device for CAN2>]]",
// e.g. "qt:virtualcan", "qt:peakcan:usb0,usb1", "qt:virtualcan:tcp://localhost:35470/can0".
// Device names may hold ':' (URLs) but not ','.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct QtBusOptions {
    static constexpr std::string_view kPrefix = "qt:";

    std::string plugin;
    std::vector<std::string> devices;  // empty: the plugin's default devices

    // `value` without the "qt:" prefix; a reason (without the variable's name) when malformed.
    static std::variant<QtBusOptions, std::string> parse(std::string_view value);

    // The device for channel 1 or 2: "" for the plugin's default, nullopt when devices were
    // named but none for this channel.
    std::optional<std::string> deviceFor(int channelNumber) const;
};
