/*
 * Turns the Message group's fields into a CAN frame and sends it, once or repeatedly. A single
 * send reads the fields on the window thread and passes a copy of the frame through
 * WindowTurn::Call. Auto Send normally ticks on a timer thread that reads no controls: it takes a
 * mutex-guarded frame which field-change callbacks refresh. Both paths end in a FrameEvent shown
 * on the window thread. Stopping halts the ticks first, then applies their queued lines.
 */
#include "traffic/FrameSender.h"

#include "adapter/FrameText.h"
#include "display/TrafficDisplay.h"
#include "fields/FieldReads.h"
#include "fields/ParseHexField.h"
#include "platform/DialogItems.h"
#include "platform/LocalTime.h"
#include "platform/TimerThread.h"
#include "platform/WindowHandOff.h"
#include "res/resource.h"
#include "traffic/AutoSendPeriod.h"
#include "turn/WindowTurn.h"

#include <mutex>

namespace {

std::string IdText(const CAN_Message& message)
{
    // No terminator is needed: the string takes its length from WriteHex.
    char text[8];
    return std::string(text, frame_text::WriteHex(text, message.ID));
}

} // namespace

// Get and Set copy the whole frame under the lock, so a tick cannot see a half-written one.
struct FrameSender::Composed {
    CAN_Message Get()
    {
        std::lock_guard lock(mutex);
        return message;
    }
    void Set(const CAN_Message& value)
    {
        std::lock_guard lock(mutex);
        message = value;
    }

    std::mutex mutex;
    CAN_Message message{};
};

FrameSender::FrameSender(platform::DialogItems& dialog, TrafficDisplay& display, WindowTurn& turn, const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_turn(turn), m_api(api), m_composed(std::make_shared<Composed>())
{
    m_composed->Set(ReadMessageGroup());
    // Any change rereads the whole group, because the fields depend on each other: a new IDE
    // choice alone can change the masked ID.
    const auto recompose = [this] { m_composed->Set(ReadMessageGroup()); };
    for (const int id : {IDC_EDIT_MESSAGE_ID, IDC_COMBO_MESSAGE_IDE, IDC_COMBO_MESSAGE_RTR, IDC_COMBO_MESSAGE_DLC})
        m_dialog.WhenItemTextChanges(id, recompose);
    for (int id = IDC_EDIT_DATA0; id <= IDC_EDIT_DATA7; ++id)
        m_dialog.WhenItemTextChanges(id, recompose);
}

// Defined here because unique_ptr needs the complete TimerThread to delete it, and the header only
// declares that type.
FrameSender::~FrameSender() = default;

CAN_Message FrameSender::ReadMessageGroup() const
{
    CAN_Message message{};
    message.ID = ReadHexField(m_dialog, IDC_EDIT_MESSAGE_ID, kIdFieldCapacity);
    message.IDE = ReadSelectionIndex(m_dialog, IDC_COMBO_MESSAGE_IDE);
    message.RTR = ReadSelectionIndex(m_dialog, IDC_COMBO_MESSAGE_RTR);
    message.DLC = ReadSelectionIndex(m_dialog, IDC_COMBO_MESSAGE_DLC);
    // All eight bytes go into the record whatever the DLC.
    for (int id = IDC_EDIT_DATA0; id <= IDC_EDIT_DATA7; ++id)
        message.Data[id - IDC_EDIT_DATA0] = static_cast<uint8_t>(ReadHexField(m_dialog, id, kDataFieldCapacity));
    message.ID = frame_text::MaskedId(message.ID, message.IDE != 0);
    return message;
}

void FrameSender::SendFrame()
{
    FrameEvent event{FrameEvent::Direction::Sent, ReadMessageGroup(), 0, {}};
    m_dialog.SetItemText(IDC_EDIT_MESSAGE_ID, IdText(event.frame));
    const auto show = [this](const FrameEvent& shown) { m_display.ShowFrame(shown); };
    m_turn.Call<FrameEvent>(
        [api = m_api, event]() mutable {
            event.time = platform::ReadWallClock();
            event.result = api.SetCANSendMessage(&event.frame);
            return event;
        },
        show,
        [show, event]() mutable {
            // Runs when the library's turn was not to be had: nothing is sent, so the event
            // carries the time of the refusal.
            event.time = platform::ReadWallClock();
            event.noAnswer = true;
            show(event);
        });
}

void FrameSender::StartAutoSend()
{
    const int32_t period = ParseAutoSendPeriod(m_dialog.ItemText(IDC_EDIT_PERIOD));
    // What the timer thread uses is captured by value, so a late tick can outlive this object;
    // `this` is touched only in the Fill callback.
    const auto tick = [composed = m_composed, api = m_api, window = m_turn.HandOff(),
                       library = m_turn.ForOtherThreads(), this] {
        // Never beside a user action's library call; the place keeps the tick's line above every
        // frame received during the send.
        const WindowTurn::LibraryTurn turn = library.Take();
        // Reserved after the turn is taken, so waiting for the turn does not use up the place's
        // own time limit.
        const platform::WindowHandOff::Place place = window.Reserve(WindowTurn::kAnswerWait);
        FrameEvent event{FrameEvent::Direction::Sent, composed->Get(), 0, {}};
        event.time = platform::ReadWallClock();
        if (turn)
            event.result = api.SetCANSendMessage(&event.frame);
        else
            event.noAnswer = true;
        // Applied only while the window is there: the hand-off drops it after.
        window.Fill(place, [this, event] {
            // The identifier as sent, unless the user has changed the field since.
            if (m_composed->Get().ID == event.frame.ID)
                m_dialog.SetItemText(IDC_EDIT_MESSAGE_ID, IdText(event.frame));
            m_display.ShowFrame(event);
        });
    };
    // A negative period wraps in the cast: -5 becomes 4294967291 before TimerPeriodFor sees it.
    const std::chrono::milliseconds timerPeriod{platform::DialogItems::TimerPeriodFor(static_cast<uint32_t>(period))};
    m_autoSendTimer = platform::TimerThread::Start(timerPeriod, tick);
    // Without a timer thread the window's own timer ticks, through SendFrame.
    if (m_autoSendTimer == nullptr)
        m_dialog.SetTimer(kAutoSendTimerId, static_cast<uint32_t>(period));
    m_dialog.SetItemText(IDC_BUTTON_AUTO_SEND, "Stop Send");
    // A separate flag is needed, since m_autoSendTimer is also null while the window's own timer
    // ticks.
    m_autoSendActive = true;
}

void FrameSender::StopAutoSend(Clock::time_point deadline)
{
    // Close and the window's end both come here; the second call finds the flag cleared and does
    // nothing.
    if (!m_autoSendActive)
        return;
    if (m_autoSendTimer != nullptr) {
        m_autoSendTimer->Stop(deadline);
        m_autoSendTimer.reset();
    } else {
        m_dialog.KillTimer(kAutoSendTimerId);
    }
    // The last tick's line stands before the button reads "Auto Send" again.
    m_turn.ApplyPending();
    m_dialog.SetItemText(IDC_BUTTON_AUTO_SEND, "Auto Send");
    m_autoSendActive = false;
}

std::chrono::milliseconds FrameSender::AutoSendPeriod() const
{
    // Also zero while the window's own timer ticks, so zero does not mean that Auto Send is off.
    return m_autoSendTimer != nullptr ? m_autoSendTimer->Period() : std::chrono::milliseconds(0);
}
