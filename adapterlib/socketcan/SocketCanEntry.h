// The socketcan transport's row in the transport table (adapterlib/TransportSelection.cpp).
#pragma once

#include "adapterlib/TransportSelection.h"

namespace socketcan_transport {

CheckTransportOptions check;
OpenTransport open;

} // namespace socketcan_transport
