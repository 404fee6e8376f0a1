/*
 * Splits the option text at its first colon into a plugin and a device list, and the list at its
 * commas; deviceFor then picks an entry by channel number. parse stops at the first fault and
 * returns its reason, so the options it hands back hold a plugin name and at most two device
 * names, none of them empty.
 */
#include "adapterlib/qt/QtBusOptions.h"

#include <algorithm>

std::variant<QtBusOptions, std::string> QtBusOptions::parse(std::string_view value)
{
    QtBusOptions options;
    // Later colons stay in the device name: "a:b:c" gives plugin "a" and device "b:c".
    const std::size_t colon = value.find(':');
    options.plugin = std::string(value.substr(0, colon));
    if (options.plugin.empty())
        return std::string("no Qt SerialBus plugin named (use qt:<plugin>[:<device>[,<device>]])");
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!printable)
        return std::string("spaces and control characters are not allowed");
    if (colon == std::string_view::npos)
        return options;
    std::string_view devices = value.substr(colon + 1);
    if (devices.empty())
        return std::string("no device after the plugin's \":\"");
    for (;;) {
        const std::size_t comma = devices.find(',');
        const std::string_view device = devices.substr(0, comma);
        // Also catches a trailing comma: "usb0," leaves an empty rest for the second turn.
        if (device.empty())
            return std::string("an empty device name");
        options.devices.emplace_back(device);
        if (comma == std::string_view::npos)
            break;
        devices.remove_prefix(comma + 1);
    }
    if (options.devices.size() > 2)
        return std::string("more than two devices (one for CAN1, one for CAN2)");
    return options;
}

std::optional<std::string> QtBusOptions::deviceFor(int channelNumber) const
{
    if (devices.empty())
        return std::string();
    // Channel 0 becomes -1 and then the largest size_t, so it gets nullopt as well.
    const auto index = static_cast<std::size_t>(channelNumber - 1);
    if (index >= devices.size())
        return std::nullopt;
    return devices[index];
}
