// Where the window's frames go besides its log: the traffic record (--record), which app/ opens
// and hands down. Each frame comes with the one time stamp its log line shows, so the log and
// the record give the same instant.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "platform/LocalTime.h"

#include <cstdint>

namespace record {

enum class Direction : uint8_t { Sent, Received };

class TrafficSink {
public:
    virtual ~TrafficSink() = default;

    // The window exists, so the program runs: the record begins. A file it replaces is emptied
    // here, not before, so a program that fails to start leaves an earlier record as it was.
    virtual void Begin() = 0;
    // A frame the window logs, in the log's order, with its log line's time. Never waits for the file.
    virtual void Record(const CAN_Message& frame, Direction direction, platform::WallTime time) = 0;
    // The bus of the frames from now on, as a channel code of CAN_Connect.
    virtual void Connected(int channelCode) = 0;
    // At Close: what is queued goes to the file now. Returns at once, whatever the file does.
    virtual void WriteOutNow() = 0;
};

} // namespace record
