#include "adapterlib/TransportSelection.h"

#include "adapterlib/QtTransportLoader.h"
#include "adapterlib/SimulatedBus.h"

#include "adapterlib/QtBusSpec.h"

#include <cstdlib>

std::variant<SimulatedBusOptions, std::string> TransportSelection::parse(std::string_view value)
{
    const std::string quoted = std::string(kVariable) + "=\"" + std::string(value) + "\": ";
    const std::size_t colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    if (!value.empty() && name != "sim")
        return quoted + "transport \"" + std::string(name) + "\" is not available (use sim, sim:<options> or qt:<plugin>[:<devices>])";
    std::string why;
    const auto options = SimulatedBusOptions::parse(
        colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1), why);
    if (!options)
        return quoted + why;
    return *options;
}

std::unique_ptr<Transport> TransportSelection::open(int channelNumber, std::uint32_t bitRate,
                                                    TransportListener& listener, std::string& why)
{
    const char* value = std::getenv(kVariable);
    // Qt SerialBus devices, through the Qt transport module.
    if (value != nullptr && std::string_view(value).starts_with(QtBusSpec::kPrefix)) {
        auto transport = QtTransportLoader::open(std::string_view(value).substr(QtBusSpec::kPrefix.size()),
                                                 channelNumber, bitRate, listener, why);
        if (!transport)
            why = std::string(kVariable) + "=\"" + value + "\": " + why;
        return transport;
    }
    const auto parsed = parse(value != nullptr ? value : "");
    if (const auto* options = std::get_if<SimulatedBusOptions>(&parsed))
        return std::make_unique<SimulatedBus>(*options, channelNumber, bitRate, listener);
    why = *std::get_if<std::string>(&parsed);
    return nullptr;
}
