/*
 * Parses the option text once to check it and anew to open a bus from it, so no parsed result has
 * to be kept between the two calls.
 */
#include "adapterlib/sim/SimulatedEntry.h"

#include "adapterlib/sim/SimulatedBus.h"

std::string simulated_transport::check(std::string_view options)
{
    std::string why;
    // Empty means the options are good.
    return SimulatedBusOptions::parse(options, why) ? std::string() : why;
}

std::unique_ptr<Transport> simulated_transport::open(std::string_view options, const TransportRequest& request,
                                                     std::string& why)
{
    const auto parsed = SimulatedBusOptions::parse(options, why);
    if (!parsed)
        return nullptr;
    return std::make_unique<SimulatedBus>(*parsed, request.channelNumber, request.bitRate, request.listener);
}
