// Opens a Qt SerialBus device as a transport through the Qt transport module, loaded on first use
// from the directory of the library (or of the program that holds the library's code), else from
// the loader's search path. The module stays loaded; at unload or exit its bus thread is ended.
#pragma once

#include "adapterlib/device/Transport.h"
#include "adapterlib/device/TransportListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace QtTransportLoader {

// `value` is QDM2600_BEX_CAN_BUS without its "qt:" prefix. nullptr with `why` filled (one line,
// without the variable's name) when the value is malformed, the module cannot be loaded or the
// device cannot be opened.
std::unique_ptr<Transport> open(std::string_view value, int channelNumber, std::uint32_t bitRate,
                                TransportListener& listener, std::string& why);

} // namespace QtTransportLoader
