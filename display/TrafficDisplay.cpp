#include "display/TrafficDisplay.h"

#include "display/TrafficLines.h"
#include "platform/DialogItems.h"
#include "record/TrafficSink.h"

#include <chrono>
#include "res/resource.h"


// The window-side state, touched only on the window thread.
struct TrafficDisplay::Private {
    Private(platform::DialogItems& window, record::TrafficSink* sink)
        : dialog(window),
          record(sink),
          handOff([&window](std::function<void()> handler) { return window.MakeWakeUp(std::move(handler)); },
                  [this] { ShowReceiveCount(); })
    {
    }

    // A received frame is counted and its line appended at once; the count is shown once the slice
    // of changes it came in is over (before anything can paint or read the field), as setting a
    // field's text costs more than the rest of the change.
    void ShowFrame(const FrameEvent& event)
    {
        const LocalTime time = platform::ToLocalTime(event.time);
        if (event.direction == FrameEvent::Direction::Received) {
            const uint64_t count = ++totalReceive;
            receiveCountShown = false;
            AppendLogLine(FrameReceivedLine(count, time, event.frame));
            Record(event, record::Direction::Received);
        } else if (event.result == 1) {
            ShowCounter(IDC_EDIT_TOTAL_SEND, ++totalSend);
            AppendLogLine(FrameSentLine(totalSend, time, event.frame));
            Record(event, record::Direction::Sent);
        } else {
            ShowCounter(IDC_EDIT_TOTAL_SEND_ERROR, ++totalSendError);
            AppendLogLine(SendFailureLine(totalSendError, time, event.result));
        }
    }

    // Recorded where it is logged, so the record keeps the log's order, with the log line's time.
    void Record(const FrameEvent& event, record::Direction direction)
    {
        if (record != nullptr)
            record->Record(event.frame, direction,
                           record::WallTime(std::chrono::microseconds(event.time.unixMicroseconds)));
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
        dialog.ListInsertString(IDC_LIST_LOG, -1, text);
    }

    void ShowCounter(int fieldId, uint64_t value) { dialog.SetItemText(fieldId, CounterText(value)); }

    platform::DialogItems& dialog;
    record::TrafficSink* const record;
    platform::WindowHandOff handOff;
    const std::shared_ptr<platform::InheritingMutex> libraryTurn = std::make_shared<platform::InheritingMutex>();
    uint64_t totalSend = 0;
    uint64_t totalSendError = 0;
    uint64_t totalReceive = 0;
    bool receiveCountShown = true; // TotalReceive's field shows `totalReceive`
    std::shared_ptr<ReceivedFrameReporter> reporter;
};

namespace {

// Queues each frame event as it came; counting and formatting are left to the window thread, so
// the count follows Clear exactly whatever is still queued.
class HandOffReporter : public ReceivedFrameReporter {
public:
    HandOffReporter(platform::WindowHandOff handOff, TrafficDisplay::Private* window)
        : m_handOff(std::move(handOff)), m_window(window)
    {
    }

    using ReceivedFrameReporter::Report;
    void Report(const FrameEvent& event, const std::atomic<bool>& mayWait) override
    {
        m_handOff.Post([window = m_window, event] { window->ShowFrame(event); }, mayWait);
    }

private:
    platform::WindowHandOff m_handOff;
    // Used only on the window thread while the window is there (the hand-off drops it after).
    TrafficDisplay::Private* m_window;
};

} // namespace

void ReceivedFrameReporter::Report(const FrameEvent& event)
{
    static const std::atomic<bool> always{true};
    Report(event, always);
}

TrafficDisplay::TrafficDisplay(platform::DialogItems& dialog, record::TrafficSink* record)
    : d(std::make_unique<Private>(dialog, record))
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

void TrafficDisplay::ShowFrame(const FrameEvent& event)
{
    d->ShowFrame(event);
    d->ShowReceiveCount();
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

std::unique_lock<platform::InheritingMutex> TrafficDisplay::BeginUserAction()
{
    std::unique_lock turn(*d->libraryTurn);
    ApplyPending();
    return turn;
}

void TrafficDisplay::ApplyPending()
{
    d->handOff.ApplyPending();
}

void TrafficDisplay::ConnectedTo(int channelCode)
{
    if (d->record != nullptr)
        d->record->Connected(channelCode);
}

void TrafficDisplay::FlushRecord()
{
    if (d->record != nullptr)
        d->record->WriteOutNow();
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

std::shared_ptr<platform::InheritingMutex> TrafficDisplay::LibraryTurn() const
{
    return d->libraryTurn;
}
