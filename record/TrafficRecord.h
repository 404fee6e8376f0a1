// The traffic record (--record FILE): every frame the window logs, sent and received, one line per
// frame in candump's log format, which can-utils (canplayer, log2asc) and python-can read:
//   (1700000000.123456) CAN1 123#1122
// Frames are queued by the window thread as it logs them and written by a writer thread of the
// record's own, so the window never waits for the file; the file gets what is queued
// at least five times a second, and everything at Close and at exit. A write that fails (disk
// full, reader gone) stops the record with a message, never silently.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace record {

enum class Direction { Sent, Received };

// Appends one frame's line, '\n' included:
//   "(" seconds, at least 10 digits "." microseconds, 6 digits ") " interface " " ID "#" data
//   ID: 3 upper-case hex digits for a standard frame (IDE 0), 8 for an extended one.
//   data: "%02X" for each of Data[0 .. min(DLC, 8) - 1]; a remote frame (RTR 1) has "R" instead,
//   followed by its length when that is not 0: "123#R", "123#R2" (a DLC above 8 counts as 8).
void AppendLogLine(std::string& out, const timespec& time, std::string_view interface, const CAN_Message& frame);

// The interface field for a channel code of CAN_Connect: "CAN1", "CAN2". A transport whose buses
// have real interface names (SocketCAN's can0, ...) is where those names would come from.
std::string InterfaceName(int channelCode);

class TrafficRecorder {
public:
    // "-" records to standard output. Creates or empties the file; nullptr and a one-line `error`
    // when it cannot be opened for writing.
    static std::unique_ptr<TrafficRecorder> Open(const std::string& path, std::string& error);
    ~TrafficRecorder(); // Close()

    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    // Any thread; takes a lock for a moment, never waits for the file. Dropped after Close or
    // after a write failed.
    void Write(Direction direction, const CAN_Message& frame, const timespec& time);
    // The interface field of the frames written from now on ("CAN1" before the first call).
    void SetInterface(const std::string& name);
    // Waits until every frame written so far is in the file, or the record stopped, or `timeout`
    // passed; true when they are all in the file.
    bool Flush(std::chrono::milliseconds timeout);
    // Writes everything queued, closes the file; frames after it are dropped. Idempotent.
    void Close();

    // `handler` gets the message when a write fails, once, on the writer thread (or in Close).
    void SetErrorHandler(std::function<void(const std::string&)> handler);
    // Why the record stopped; empty while it runs.
    std::string Error() const;
    uint64_t LinesWritten() const;
    uint64_t FramesQueued(Direction direction) const;

private:
    struct Private;
    explicit TrafficRecorder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// --- the program's record, for the hooks in the window's code -----------------------------------

// The recorder the hooks write to, or nullptr for none. The program installs it before the window
// exists and keeps it until the process ends, as a receive worker may outlive the window.
void Install(TrafficRecorder* recorder);
TrafficRecorder* Installed();

// The wall clock, as the record's times are read.
timespec Now();

// The hooks: each does nothing without a recorder. A frame is recorded where its log line is
// appended, on the window thread, so the record keeps the log's order.
void RecordFrameAt(Direction direction, const CAN_Message& frame, const timespec& time);
void RecordFrame(Direction direction, const CAN_Message& frame); // time: Now()
void RecordConnected(int channelCode);                           // the interface field from now on
void FlushRecord();                                              // at Close: up to 1 s

// SIGINT, SIGTERM and SIGHUP close `recorder` (so nothing queued is lost) before they end the
// process as they would have. Call before any other thread starts: it blocks them in this thread,
// whose mask later threads inherit, and waits for them on a thread of its own.
void CloseOnTerminationSignals(TrafficRecorder& recorder);

} // namespace record
