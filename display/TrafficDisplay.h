// The three surfaces the utility reports through: the status line (1032), the traffic log (1033,
// at most 12 lines, oldest on top) and the counters TotalSend (1013), TotalSendError (1015) and
// TotalReceive (1034), unsigned 64-bit, each shown in its field from the value its change produced.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "platform/LocalTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class DialogItems;
class WindowHandOff;
}

inline constexpr int kLogLines = 12;

// The receive worker's way to the display. Shared with the workers, so it outlives the window.
class ReceivedFrameReporter {
public:
    virtual ~ReceivedFrameReporter() = default;
    // A frame was received: on the window thread, in the order reported, TotalReceive is
    // incremented and the frame's "<==" line carrying that count appended (the count is shown in
    // its field before anything else runs there). From a worker it returns once the frame is
    // queued, waiting only while the queue to the window thread is full; once the window is gone
    // the frame is dropped and it returns at once.
    void Report(const CAN_Message& message, const LocalTime& time);
    // The same, waiting for room only while `mayWait` is true (the worker's own run flag).
    virtual void Report(const CAN_Message& message, const LocalTime& time, const std::atomic<bool>& mayWait) = 0;
};

class TrafficDisplay {
public:
    explicit TrafficDisplay(platform::DialogItems& dialog);
    ~TrafficDisplay();

    // --- window thread ----------------------------------------------------------------------
    void SetStatus(const std::string& text);
    // Removes the top line while the log holds 12 or more, then appends `text`: one step.
    void AppendLogLine(const std::string& text);
    void ResetCounters();
    uint64_t IncrementTotalSend();      // returns the new value, shown in 1013
    uint64_t IncrementTotalSendError(); // returns the new value, shown in 1015
    uint64_t TotalReceive() const; // frames shown so far (reported ones still queued are not)
    // The Clear button: counters to 0, log emptied, status emptied.
    void Clear();
    // The window is gone: changes handed over from now on are dropped, queued ones too.
    void WindowGone();
    // A worker waiting for room in the queue to the window thread looks at its `mayWait` again:
    // call after clearing a worker's flag, before waiting on this thread for its end.
    void ReleaseWaitingWorkers();

    // --- any thread ---------------------------------------------------------------------------
    std::shared_ptr<ReceivedFrameReporter> ReceivedFrames() const;
    // The queue to the window thread that received frames go through: a change posted there is
    // applied in order with them.
    platform::WindowHandOff WindowThread() const;

    struct Private; // public for the receive reporter only

private:
    std::unique_ptr<Private> d;
};
