// The traffic record's line: one frame in candump's file format (candump -l), which can-utils
// (canplayer, log2asc) and python-can read. Pure text, no I/O. The log's lines are written on the
// same writer (display/TrafficLines.h).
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
//   Then " T" for a frame this program sent, " R" for one it received: the direction python-can
//   and log2asc read (Tx, Rx); readers that do not know it (log2long, canplayer) pass over it.
void AppendRecordLine(std::string& out, platform::WallTime time, std::string_view interface, const CAN_Message& frame,
                      Direction direction);

// The interface field for a channel code of CAN_Connect: "can0" for CAN1, "can1" for CAN2. Numbered
// from 0 as Linux names buses, python-can's converters give them the channels Vector's ASC and
// PEAK's TRC files number from 1: CAN1 is channel 1 there, as in the vendors' own tools.
std::string InterfaceName(int channelCode);

} // namespace record
