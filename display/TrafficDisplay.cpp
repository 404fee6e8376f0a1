#include "display/TrafficDisplay.h"

#include "display/TrafficLines.h"
#include "platform/DialogItems.h"
#include "platform/WindowHandOff.h"
#include "record/TrafficRecord.h"
#include "res/resource.h"


// The window-side state, touched only on the window thread.
struct TrafficDisplay::Private {
    explicit Private(platform::DialogItems& window)
        : dialog(window),
          handOff([&window](std::function<void()> task) { window.PostToWindowThread(std::move(task)); },
                  [this] { ShowReceiveCount(); })
    {
    }

    // A received frame's change: counted and its line appended at once; the count is shown once
    // the slice of changes it came in is over (before anything can paint or read the field), as
    // setting a field's text costs more than the rest of the change.
    void ShowReceived(const CAN_Message& message, const LocalTime& time)
    {
        const uint64_t count = ++totalReceive;
        receiveCountShown = false;
        AppendLogLine(FrameReceivedLine(count, time, message));
    }

    void ShowReceiveCount()
    {
        if (receiveCountShown)
            return;
        ShowCounter(IDC_EDIT_TOTAL_RECEIVE, totalReceive);
        receiveCountShown = true;
    }

    // Trim and append as one step.
    void AppendLogLine(const std::string& text)
    {
        while (dialog.ListCount(IDC_LIST_LOG) >= kLogLines)
            dialog.ListDeleteString(IDC_LIST_LOG, 0);
        dialog.ListInsertString(IDC_LIST_LOG, dialog.ListCount(IDC_LIST_LOG), text);
    }

    void ShowCounter(int fieldId, uint64_t value) { dialog.SetItemText(fieldId, CounterText(value)); }

    platform::DialogItems& dialog;
    platform::WindowHandOff handOff;
    uint64_t totalSend = 0;
    uint64_t totalSendError = 0;
    uint64_t totalReceive = 0;
    bool receiveCountShown = true; // TotalReceive's field shows `totalReceive`
    std::shared_ptr<ReceivedFrameReporter> reporter;
};

namespace {

// Queues each frame as it came; counting and formatting are left to the window thread, so the
// count follows Clear exactly whatever is still queued.
class HandOffReporter : public ReceivedFrameReporter {
public:
    HandOffReporter(platform::WindowHandOff handOff, TrafficDisplay::Private* window)
        : m_handOff(std::move(handOff)), m_window(window)
    {
    }

    using ReceivedFrameReporter::Report;
    void Report(const CAN_Message& message, const LocalTime& time, const std::atomic<bool>& mayWait) override
    {
        const timespec receivedAt = record::Now();
        m_handOff.Post(
            [window = m_window, message, time, receivedAt] {
                window->ShowReceived(message, time);
                record::RecordFrameAt(record::Direction::Received, message, receivedAt);
            },
            mayWait);
    }

private:
    platform::WindowHandOff m_handOff;
    // Used only on the window thread while the window is there (the hand-off drops it after).
    TrafficDisplay::Private* m_window;
};

} // namespace

void ReceivedFrameReporter::Report(const CAN_Message& message, const LocalTime& time)
{
    static const std::atomic<bool> always{true};
    Report(message, time, always);
}

TrafficDisplay::TrafficDisplay(platform::DialogItems& dialog) : d(std::make_unique<Private>(dialog))
{
    d->reporter = std::make_shared<HandOffReporter>(d->handOff, d.get());
}

TrafficDisplay::~TrafficDisplay()
{
    WindowGone();
}

void TrafficDisplay::SetStatus(const std::string& text)
{
    d->dialog.SetItemText(IDC_EDIT_STATUS, text);
}

void TrafficDisplay::AppendLogLine(const std::string& text)
{
    d->AppendLogLine(text);
}

void TrafficDisplay::ResetCounters()
{
    d->totalSend = 0;
    d->totalSendError = 0;
    d->totalReceive = 0;
    d->receiveCountShown = true;
    d->ShowCounter(IDC_EDIT_TOTAL_SEND, 0);
    d->ShowCounter(IDC_EDIT_TOTAL_SEND_ERROR, 0);
    d->ShowCounter(IDC_EDIT_TOTAL_RECEIVE, 0);
}

uint64_t TrafficDisplay::IncrementTotalSend()
{
    const uint64_t value = ++d->totalSend;
    d->ShowCounter(IDC_EDIT_TOTAL_SEND, value);
    return value;
}

uint64_t TrafficDisplay::IncrementTotalSendError()
{
    const uint64_t value = ++d->totalSendError;
    d->ShowCounter(IDC_EDIT_TOTAL_SEND_ERROR, value);
    return value;
}

uint64_t TrafficDisplay::TotalReceive() const
{
    return d->totalReceive;
}

void TrafficDisplay::Clear()
{
    ResetCounters();
    d->dialog.ListResetContent(IDC_LIST_LOG);
    SetStatus({});
}

void TrafficDisplay::WindowGone()
{
    d->handOff.Close();
}

void TrafficDisplay::ReleaseWaitingWorkers()
{
    d->handOff.ReleaseWaitingWorkers();
}

std::shared_ptr<ReceivedFrameReporter> TrafficDisplay::ReceivedFrames() const
{
    return d->reporter;
}

platform::WindowHandOff TrafficDisplay::WindowThread() const
{
    return d->handOff;
}
