// The traffic record's line: one frame in candump's log format, which can-utils (canplayer,
// log2asc) and python-can read. Pure text, no I/O.
#pragma once

#include "record/TrafficSink.h"

#include <string>
#include <string_view>

namespace record {

// Appends one frame's line, '\n' included:
//   "(" seconds, at least 10 digits "." microseconds, 6 digits ") " interface " " ID "#" data
//   ID: 3 upper-case hex digits for a standard frame (IDE 0), 8 for an extended one.
//   data: "%02X" for each of Data[0 .. min(DLC, 8) - 1]; a remote frame (RTR 1) has "R" instead,
//   followed by its length when that is not 0: "123#R", "123#R2" (a DLC above 8 counts as 8).
void AppendLogLine(std::string& out, WallTime time, std::string_view interface, const CAN_Message& frame);

// The interface field for a channel code of CAN_Connect: "CAN1", "CAN2". A transport whose buses
// have real interface names (SocketCAN's can0, ...) is where those names would come from.
std::string InterfaceName(int channelCode);

} // namespace record
