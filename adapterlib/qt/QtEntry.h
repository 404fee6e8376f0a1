// The qt transport's row in the transport table (adapterlib/TransportSelection.cpp).
#pragma once

#include "adapterlib/TransportSelection.h"

namespace qt_transport {

CheckTransportOptions check;
OpenTransport open;

} // namespace qt_transport
