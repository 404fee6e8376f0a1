#include "traffic/FrameSender.h"

#include "display/TrafficDisplay.h"
#include "display/TrafficLines.h"
#include "fields/FieldReads.h"
#include "fields/ParseHexField.h"
#include "platform/DialogItems.h"
#include "platform/LocalTime.h"
#include "platform/TimerThread.h"
#include "platform/WindowHandOff.h"
#include "record/TrafficRecord.h"
#include "res/resource.h"
#include "traffic/AutoSendPeriod.h"

#include <cstdio>
#include <mutex>

namespace {
constexpr uint32_t kStandardIdMask = 0x7FF;
constexpr uint32_t kExtendedIdMask = 0x1FFFFFFF;

std::string IdText(const CAN_Message& message)
{
    char text[12];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(message.ID));
    return text;
}
} // namespace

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

FrameSender::FrameSender(platform::DialogItems& dialog, TrafficDisplay& display, const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_api(api), m_composed(std::make_shared<Composed>())
{
    m_composed->Set(ReadMessageGroup());
    const auto recompose = [this] { m_composed->Set(ReadMessageGroup()); };
    for (const int id : {IDC_EDIT_MESSAGE_ID, IDC_COMBO_MESSAGE_IDE, IDC_COMBO_MESSAGE_RTR, IDC_COMBO_MESSAGE_DLC})
        m_dialog.WhenItemTextChanges(id, recompose);
    for (int id = IDC_EDIT_DATA0; id <= IDC_EDIT_DATA7; ++id)
        m_dialog.WhenItemTextChanges(id, recompose);
}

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
    message.ID &= message.IDE == 0 ? kStandardIdMask : kExtendedIdMask;
    return message;
}

void FrameSender::SendFrame()
{
    const CAN_Message message = ReadMessageGroup();
    m_dialog.SetItemText(IDC_EDIT_MESSAGE_ID, IdText(message));
    const LocalTime time = platform::ReadLocalTime();
    const timespec sentAt = record::Now();
    ShowSendResult(message, time, sentAt, m_api.SetCANSendMessage(&message));
}

void FrameSender::ShowSendResult(const CAN_Message& message, const LocalTime& time, const timespec& sentAt,
                                 int result)
{
    if (result == 1) {
        record::RecordFrameAt(record::Direction::Sent, message, sentAt);
        m_display.AppendLogLine(FrameSentLine(m_display.IncrementTotalSend(), time, message));
    } else
        m_display.AppendLogLine(SendFailureLine(m_display.IncrementTotalSendError(), time, result));
}

void FrameSender::ToggleAutoSend()
{
    if (m_autoSendActive) {
        StopAutoSend();
        return;
    }
    const int32_t period = ParseAutoSendPeriod(m_dialog.ItemText(IDC_EDIT_PERIOD));
    const auto tick = [composed = m_composed, api = m_api, window = m_display.WindowThread(), this] {
        const CAN_Message message = composed->Get();
        const LocalTime time = platform::ReadLocalTime();
        const timespec sentAt = record::Now();
        const int result = api.SetCANSendMessage(&message);
        // Applied only while the window is there: the hand-off drops it after.
        window.PostWithoutWaiting([this, message, time, sentAt, result] {
            // The identifier as sent, unless the user has changed the field since.
            if (m_composed->Get().ID == message.ID)
                m_dialog.SetItemText(IDC_EDIT_MESSAGE_ID, IdText(message));
            ShowSendResult(message, time, sentAt, result);
        });
    };
    const std::chrono::milliseconds timerPeriod{platform::DialogItems::TimerPeriodFor(static_cast<uint32_t>(period))};
    m_autoSendTimer = platform::TimerThread::Start(timerPeriod, tick);
    // Without a timer thread the window's own timer ticks, through SendFrame.
    if (m_autoSendTimer == nullptr)
        m_dialog.SetTimer(kAutoSendTimerId, static_cast<uint32_t>(period));
    m_dialog.SetItemText(IDC_BUTTON_AUTO_SEND, "Stop Send");
    m_autoSendActive = true;
}

void FrameSender::StopAutoSend()
{
    if (!m_autoSendActive)
        return;
    if (m_autoSendTimer != nullptr)
        m_autoSendTimer.reset();
    else
        m_dialog.KillTimer(kAutoSendTimerId);
    m_dialog.SetItemText(IDC_BUTTON_AUTO_SEND, "Auto Send");
    m_autoSendActive = false;
}

std::chrono::milliseconds FrameSender::AutoSendPeriod() const
{
    return m_autoSendTimer != nullptr ? m_autoSendTimer->Period() : std::chrono::milliseconds(0);
}
