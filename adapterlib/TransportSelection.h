// Chooses the transport from the environment variable QDM2600_BEX_CAN_BUS, read at each connect:
// unset, empty or "sim" is the simulated adapter with default options; "sim:<options>" the
// simulated adapter with options (SimulatedBusOptions). Every other value is refused.
#pragma once

#include "adapterlib/SimulatedBusOptions.h"
#include "adapterlib/Transport.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

class TransportSelection {
public:
    static constexpr const char* kVariable = "QDM2600_BEX_CAN_BUS";

    // The simulated bus's options, or a one-line reason why the value is refused.
    static std::variant<SimulatedBusOptions, std::string> parse(std::string_view value);

    // Opens the transport the variable names for channel 1 or 2; nullptr with `why` filled when
    // the value is refused.
    static std::unique_ptr<Transport> open(int channelNumber, std::uint32_t bitRate,
                                           TransportListener& listener, std::string& why);
};
