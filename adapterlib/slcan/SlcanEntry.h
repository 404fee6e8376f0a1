// The slcan transport's row in the transport table (adapterlib/TransportSelection.cpp).
#pragma once

#include "adapterlib/TransportSelection.h"

namespace slcan_transport {

CheckTransportOptions check;
OpenTransport open;

} // namespace slcan_transport
