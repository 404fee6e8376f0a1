#include "window/TrafficDisplay.h"

#include "platform/Dialog.h"
#include "platform/WindowHandOff.h"
#include "record/TrafficRecord.h"
#include "res/resource.h"
#include "window/TrafficLines.h"

#include <atomic>

// The window-side state. Touched only on the window thread, except `totalReceive`, which the
// receive worker increments.
struct TrafficDisplay::Private {
    explicit Private(platform::Dialog& window) : dialog(window), handOff([this] { ShowReceiveCount(); }) {}

    // A received frame's change: the log line at once; its count once the run of changes it came
    // in is over (before anything can paint or read the field), as setting a field's text costs
    // more than the rest of the change.
    void ShowReceived(const QString& countText, const QString& line)
    {
        receiveCountText = countText;
        AppendLogLine(line);
    }

    void ShowReceiveCount()
    {
        if (receiveCountText.isNull())
            return;
        dialog.SetItemText(IDC_EDIT_TOTAL_RECEIVE, receiveCountText);
        receiveCountText = QString();
    }

    // Trim and append as one step.
    void AppendLogLine(const QString& text)
    {
        while (dialog.ListCount(IDC_LIST_LOG) >= kLogLines)
            dialog.ListDeleteString(IDC_LIST_LOG, 0);
        dialog.ListInsertString(IDC_LIST_LOG, dialog.ListCount(IDC_LIST_LOG), text);
    }

    void ShowCounter(int fieldId, uint64_t value) { dialog.SetItemText(fieldId, CounterText(value)); }

    platform::Dialog& dialog;
    platform::WindowHandOff handOff;
    QString receiveCountText; // not yet shown in 1034; null when none
    uint64_t totalSend = 0;
    uint64_t totalSendError = 0;
    std::shared_ptr<std::atomic<uint64_t>> totalReceive = std::make_shared<std::atomic<uint64_t>>(0);
    std::shared_ptr<ReceivedFrameReporter> reporter;
};

namespace {

// Formats on the calling thread; only showing the count and the line is left to the window thread.
class HandOffReporter : public ReceivedFrameReporter {
public:
    HandOffReporter(platform::WindowHandOff handOff, std::shared_ptr<std::atomic<uint64_t>> totalReceive,
                    std::function<void(const QString&, const QString&)> show)
        : m_handOff(std::move(handOff)), m_totalReceive(std::move(totalReceive)), m_show(std::move(show))
    {
    }

    void Report(const CAN_Message& message, const LocalTime& time) override
    {
        const uint64_t count = m_totalReceive->fetch_add(1) + 1;
        const QString countText = CounterText(count);
        const QString line = FrameReceivedLine(count, time, message);
        const timespec receivedAt = record::Now();
        m_handOff.Apply([&] { m_show(countText, line); record::RecordFrameAt(record::Direction::Received, message, receivedAt); });
    }

private:
    platform::WindowHandOff m_handOff;
    std::shared_ptr<std::atomic<uint64_t>> m_totalReceive;
    // Runs only on the window thread while the window is there (the hand-off drops it after).
    std::function<void(const QString&, const QString&)> m_show;
};

} // namespace

TrafficDisplay::TrafficDisplay(platform::Dialog& dialog) : d(std::make_unique<Private>(dialog))
{
    Private* window = d.get();
    d->reporter = std::make_shared<HandOffReporter>(d->handOff, d->totalReceive,
                                                    [window](const QString& countText, const QString& line) {
                                                        window->ShowReceived(countText, line);
                                                    });
}

TrafficDisplay::~TrafficDisplay()
{
    WindowGone();
}

void TrafficDisplay::SetStatus(const QString& text)
{
    d->dialog.SetItemText(IDC_EDIT_STATUS, text);
}

void TrafficDisplay::AppendLogLine(const QString& text)
{
    d->AppendLogLine(text);
}

void TrafficDisplay::ResetCounters()
{
    d->totalSend = 0;
    d->totalSendError = 0;
    d->totalReceive->store(0);
    d->receiveCountText = QString();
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
    return d->totalReceive->load();
}

void TrafficDisplay::Clear()
{
    ResetCounters();
    d->dialog.ListResetContent(IDC_LIST_LOG);
    SetStatus(QString());
}

void TrafficDisplay::WindowGone()
{
    d->handOff.Close();
}

std::shared_ptr<ReceivedFrameReporter> TrafficDisplay::ReceivedFrames() const
{
    return d->reporter;
}
