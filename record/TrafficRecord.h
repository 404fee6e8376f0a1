// The record as one sink for the whole process, for the rooms that do not get it handed down yet.
// A thin adapter over TrafficSink; it goes once the window's traffic takes the sink from app/.
#pragma once

#include "record/TrafficSink.h"

#include <ctime>

namespace record {

// The sink the hooks write to, or nullptr for none. Installed before the window exists and kept
// until the process ends, as a receive worker may outlive the window.
void Install(TrafficSink* sink);
TrafficSink* Installed();

// The wall clock, as the hooks' callers read it.
timespec Now();

// The hooks: each does nothing without a sink.
void RecordFrameAt(Direction direction, const CAN_Message& frame, const timespec& time);
void RecordFrame(Direction direction, const CAN_Message& frame); // time: Now()
void RecordConnected(int channelCode);
void FlushRecord(); // at Close: asks for the file to be written, never waits for it

} // namespace record
