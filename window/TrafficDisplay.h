// The three surfaces the utility reports through: the status line (1032), the traffic log (1033,
// at most 12 lines, oldest on top) and the counters TotalSend (1013), TotalSendError (1015) and
// TotalReceive (1034), unsigned 64-bit, each shown in its field from the value its change produced.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "platform/LocalTime.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace platform {
class Dialog;
}

inline constexpr int kLogLines = 12;

// The receive worker's way to the display. Shared with the workers, so it outlives the window.
class ReceivedFrameReporter {
public:
    virtual ~ReceivedFrameReporter() = default;
    // Increments TotalReceive, shows it and appends the frame's "<==" line carrying that count.
    // From a worker it waits until the line is appended on the window thread (the count is shown
    // there before anything else runs); once the window is gone the change is dropped and it
    // returns at once.
    virtual void Report(const CAN_Message& message, const LocalTime& time) = 0;
};

class TrafficDisplay {
public:
    explicit TrafficDisplay(platform::Dialog& dialog);
    ~TrafficDisplay();

    // --- window thread ----------------------------------------------------------------------
    void SetStatus(const QString& text);
    // Removes the top line while the log holds 12 or more, then appends `text`: one step.
    void AppendLogLine(const QString& text);
    void ResetCounters();
    uint64_t IncrementTotalSend();      // returns the new value, shown in 1013
    uint64_t IncrementTotalSendError(); // returns the new value, shown in 1015
    uint64_t TotalReceive() const;
    // The Clear button: counters to 0, log emptied, status emptied.
    void Clear();
    // The window is gone: changes handed over from now on are dropped.
    void WindowGone();

    // --- any thread ---------------------------------------------------------------------------
    std::shared_ptr<ReceivedFrameReporter> ReceivedFrames() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
