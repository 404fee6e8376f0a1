/*
 * Forwards the transport table's two entry points to SocketCanTransport's static functions, so
 * that the entry header pulls in no socket headers.
 */
#include "adapterlib/socketcan/SocketCanEntry.h"

#include "adapterlib/socketcan/SocketCanTransport.h"

std::string socketcan_transport::check(std::string_view options) { return SocketCanTransport::check(options); }

std::unique_ptr<Transport> socketcan_transport::open(std::string_view options, const TransportRequest& request,
                                                     std::string& why)
{
    return SocketCanTransport::open(options, request, why);
}
