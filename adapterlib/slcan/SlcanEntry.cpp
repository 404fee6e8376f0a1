/*
 * Forwards the transport table's calls to SlcanTransport; a check only parses the ports and
 * returns the reason if the result holds one, else an empty string.
 */
#include "adapterlib/slcan/SlcanEntry.h"

#include "adapterlib/slcan/SlcanTransport.h"

std::string slcan_transport::check(std::string_view options)
{
    const auto parsed = SlcanTransport::parsePorts(options);
    const auto* why = std::get_if<std::string>(&parsed);
    return why != nullptr ? *why : std::string();
}

std::unique_ptr<Transport> slcan_transport::open(std::string_view options, const TransportRequest& request, std::string& why)
{
    return SlcanTransport::open(options, request, why);
}
