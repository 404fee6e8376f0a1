#include "adapterlib/TransportSelection.h"

#include "adapterlib/PrintableText.h"
#include "adapterlib/SimulatedBus.h"

#include <cstdlib>

std::variant<SimulatedBusOptions, std::string> TransportSelection::parse(std::string_view value)
{
    const std::string quoted = std::string(kVariable) + "=\"" + printableText(value) + "\": ";
    const std::size_t colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    if (!value.empty() && name != "sim")
        return quoted + "transport \"" + printableText(name, 32) + "\" is not available (use sim or sim:<options>)";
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
    const auto parsed = parse(value != nullptr ? value : "");
    if (const auto* options = std::get_if<SimulatedBusOptions>(&parsed))
        return std::make_unique<SimulatedBus>(*options, channelNumber, bitRate, listener);
    why = *std::get_if<std::string>(&parsed);
    return nullptr;
}
