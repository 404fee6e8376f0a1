#include "display/TrafficDisplay.h"

#include "display/TrafficLines.h"
#include "platform/DialogItems.h"
#include "record/TrafficSink.h"
#include "res/resource.h"

#include <algorithm>
#include <array>

// The window-side state, touched only on the window thread.
struct TrafficDisplay::Private {
    Private(platform::DialogItems& window, platform::WindowHandOff queue, record::TrafficSink* sink)
        : dialog(window), record(sink), handOff(std::move(queue))
    {
        handOff.SetAfterChanges([this] { ShowHeldChanges(); });
        dialog.WhenFrameEnds([this] { handOff.ApplyDuringRest(); });
    }
    ~Private()
    {
        dialog.WhenFrameEnds({});
        handOff.SetAfterChanges({});
    }

    // A received frame is counted and recorded at once; its line and the count are shown once the
    // slice of changes it came in is over (before anything can paint or read the log or the
    // field). Only the last kLogLines lines of a slice can ever be seen, so only those are written
    // and put in the list: in a flood that is most of the window thread's work saved.
    void ShowFrame(const FrameEvent& event)
    {
        if (event.direction == FrameEvent::Direction::Received) {
            heldLines[heldLineCount++ % kLogLines] = HeldLine{++totalReceive, event.frame, event.time};
            receiveCountShown = false;
            Record(event, record::Direction::Received);
        } else if (event.result == 1 && !event.noAnswer) {
            ShowCounter(IDC_EDIT_TOTAL_SEND, ++totalSend);
            AppendLogLine(FrameSentLine(totalSend, platform::ToLocalTime(event.time), event.frame));
            Record(event, record::Direction::Sent);
        } else {
            ShowCounter(IDC_EDIT_TOTAL_SEND_ERROR, ++totalSendError);
            const LocalTime time = platform::ToLocalTime(event.time);
            AppendLogLine(event.noAnswer ? NoAnswerLine(totalSendError, time) : SendFailureLine(totalSendError, time, event.result));
        }
    }

    // Recorded where it is logged, so the record keeps the log's order, with the log line's time.
    void Record(const FrameEvent& event, record::Direction direction)
    {
        if (record != nullptr)
            record->Record(event.frame, direction, event.time);
    }

    // After each slice of changes.
    void ShowHeldChanges()
    {
        ShowHeldLines();
        ShowReceiveCount();
    }

    void ShowReceiveCount()
    {
        if (receiveCountShown)
            return;
        ShowCounter(IDC_EDIT_TOTAL_RECEIVE, totalReceive);
        receiveCountShown = true;
    }

    void ShowHeldLines()
    {
        if (heldLineCount == 0)
            return;
        const uint64_t shown = std::min<uint64_t>(heldLineCount, kLogLines);
        TrimLogFor(static_cast<int>(shown));
        for (uint64_t line = heldLineCount - shown; line < heldLineCount; ++line) {
            const HeldLine& held = heldLines[line % kLogLines];
            dialog.ListInsertString(IDC_LIST_LOG, -1, FrameReceivedLine(held.count, platform::ToLocalTime(held.time), held.frame));
        }
        heldLineCount = 0;
    }

    // The received lines held before it go first; the log keeps its last kLogLines lines.
    void AppendLogLine(const std::string& text)
    {
        ShowHeldLines();
        TrimLogFor(1);
        dialog.ListInsertString(IDC_LIST_LOG, -1, text);
    }

    // Removes top lines until `lines` more fit.
    void TrimLogFor(int lines)
    {
        while (dialog.ListCount(IDC_LIST_LOG) > kLogLines - lines)
            dialog.ListDeleteString(IDC_LIST_LOG, 0);
    }

    void ShowCounter(int fieldId, uint64_t value) { dialog.SetItemText(fieldId, CounterText(value)); }

    platform::DialogItems& dialog;
    record::TrafficSink* const record;
    platform::WindowHandOff handOff;
    uint64_t totalSend = 0;
    uint64_t totalSendError = 0;
    uint64_t totalReceive = 0;
    bool receiveCountShown = true; // TotalReceive's field shows `totalReceive`
    // A received frame's line not yet in the log.
    struct HeldLine {
        uint64_t count = 0;
        CAN_Message frame{};
        platform::WallTime time;
    };
    std::array<HeldLine, kLogLines> heldLines; // a ring: the newest at (heldLineCount - 1) % kLogLines
    uint64_t heldLineCount = 0;                 // lines held since the log was last brought up to date
    std::shared_ptr<ReceivedFrameReporter> reporter;
};

// Queues each frame event as it came; counting and formatting are left to the window thread, so
// the count follows Clear exactly whatever is still queued.
class TrafficDisplay::HandOffReporter : public ReceivedFrameReporter {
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

void ReceivedFrameReporter::Report(const FrameEvent& event)
{
    static const std::atomic<bool> always{true};
    Report(event, always);
}

TrafficDisplay::TrafficDisplay(platform::DialogItems& dialog, platform::WindowHandOff handOff, record::TrafficSink* record)
    : d(std::make_unique<Private>(dialog, std::move(handOff), record))
{
    d->reporter = std::make_shared<HandOffReporter>(d->handOff, d.get());
}

TrafficDisplay::~TrafficDisplay() = default;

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
    d->ShowHeldChanges();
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
    d->heldLineCount = 0; // received before the click: gone with the log
    d->dialog.ListResetContent(IDC_LIST_LOG);
    SetStatus({});
}

void TrafficDisplay::BeginRecord()
{
    if (d->record != nullptr)
        d->record->Begin();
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

std::shared_ptr<ReceivedFrameReporter> TrafficDisplay::ReceivedFrames() const
{
    return d->reporter;
}

