// The three surfaces the utility reports through: the status line (1032), the traffic log (1033,
// at most 12 lines, oldest on top) and the counters TotalSend (1013), TotalSendError (1015) and
// TotalReceive (1034), unsigned 64-bit, each shown in its field from the value its change produced.
// Every frame event, sent or received, is shown (counted, logged, recorded) here, in the order the
// window thread's queue keeps.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "platform/LocalTime.h"
#include "platform/WindowHandOff.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class DialogItems;
}
namespace record {
class TrafficSink;
}

inline constexpr int kLogLines = 12;

// A frame sent or received, made once where it happened: the time is read before the send, or
// right after the receive returned, and the log line and the record both show that reading.
struct FrameEvent {
    enum class Direction { Sent, Received };
    Direction direction = Direction::Received;
    CAN_Message frame{};
    int result = 1; // CAN_SetCANSendMessage's result for a sent frame; 1 for a received one
    platform::WallTime time;
    bool noAnswer = false; // a send not made: the library does not answer (a call is stuck in it)
};

// The receive worker's way to the display. Shared with the workers, so it outlives the window.
class ReceivedFrameReporter {
public:
    virtual ~ReceivedFrameReporter() = default;
    // A frame was received: on the window thread, in the order reported, it is shown (see
    // TrafficDisplay::ShowFrame). From a worker it returns once the frame is queued, waiting only
    // while the queue to the window thread is full and `mayWait` (the worker's own run flag) is
    // true; once the window is gone the frame is dropped and it returns at once.
    virtual void Report(const FrameEvent& event, const std::atomic<bool>& mayWait) = 0;
    void Report(const FrameEvent& event);
};

class TrafficDisplay {
public:
    // `handOff`: the queue to the window thread the received frames come through; each slice of
    // it ends with their lines shown. `record`: where the frames shown go besides the log
    // (--record); none when null. It must outlive the window.
    TrafficDisplay(platform::DialogItems& dialog, platform::WindowHandOff handOff, record::TrafficSink* record = nullptr);
    ~TrafficDisplay();

    // --- window thread ----------------------------------------------------------------------
    void SetStatus(const std::string& text);
    // Removes the top line while the log holds 12 or more, then appends `text`: one step, after
    // the received frames' lines still held for the end of a slice.
    void AppendLogLine(const std::string& text);
    // A sent frame: TotalSend and its "==>" line, or for a failed send TotalSendError and the
    // failure's line. A received frame: TotalReceive and its "<==" line (from the hand-off, both
    // are shown once its slice of changes is over, before anything else runs there). A frame that
    // went out or came in is also recorded.
    void ShowFrame(const FrameEvent& event);
    void ResetCounters();
    uint64_t TotalReceive() const; // frames shown so far (reported ones still queued are not)
    // The Clear button: counters to 0, log emptied, status emptied.
    void Clear();

    // The record: it begins once the window exists (a file it replaces is emptied then); the
    // channel the frames from now on are on; at Close, what it holds to the file (never waiting
    // for the file).
    void BeginRecord();
    void ConnectedTo(int channelCode);
    void FlushRecord();

    // --- any thread ---------------------------------------------------------------------------
    std::shared_ptr<ReceivedFrameReporter> ReceivedFrames() const;

private:
    struct Private;
    class HandOffReporter;
    std::unique_ptr<Private> d;
};
