// The sim transport's row in the transport table (adapterlib/TransportSelection.cpp).
#pragma once

#include "adapterlib/TransportSelection.h"

namespace simulated_transport {

CheckTransportOptions check;
OpenTransport open;

} // namespace simulated_transport
