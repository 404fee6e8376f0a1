// The Qt transport module (libQDM2600_BEX_CAN_qt.so) as the library sees it: the library links no
// Qt and loads the module on the first "qt:" connect, then finds these entry points by name.
#pragma once

#include "adapterlib/device/Transport.h"
#include "adapterlib/device/TransportListener.h"

#include <cstdint>
#include <string>

namespace QtTransportModule {

inline constexpr const char* kFileName = "libQDM2600_BEX_CAN_qt.so";
// The installed module's folder, beside the library (as lib/QDM2600_BEX_CAN/).
inline constexpr const char* kPrivateFolder = "QDM2600_BEX_CAN";
inline constexpr const char* kOpenSymbol = "QDM2600_BEX_CAN_qt_open";
inline constexpr const char* kShutdownSymbol = "QDM2600_BEX_CAN_qt_shutdown";

// Creates the plugin's device for channel 1 or 2 (an empty name: the plugin's default for the
// channel) and connects it; returns the transport, connected, or nullptr with `why` filled (one
// line). The caller owns the result and deletes it.
using OpenFunction = Transport* (*)(const char* plugin, const char* device, int channelNumber,
                                    std::uint32_t bitRate, TransportListener* listener, std::string* why);
// Closes every device and ends the bus thread; transports still alive then do nothing more.
using ShutdownFunction = void (*)();

} // namespace QtTransportModule
