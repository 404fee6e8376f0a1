#include "traffic/FrameSender.h"

#include "fields/FieldReads.h"
#include "fields/ParseHexField.h"
#include "platform/Dialog.h"
#include "platform/LocalTime.h"
#include "record/TrafficRecord.h"
#include "res/resource.h"
#include "traffic/AutoSendPeriod.h"
#include "window/TrafficDisplay.h"
#include "window/TrafficLines.h"

namespace {
constexpr uint32_t kStandardIdMask = 0x7FF;
constexpr uint32_t kExtendedIdMask = 0x1FFFFFFF;
} // namespace

FrameSender::FrameSender(platform::Dialog& dialog, TrafficDisplay& display, const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_api(api)
{
}

void FrameSender::SendFrame()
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
    m_dialog.SetItemText(IDC_EDIT_MESSAGE_ID, QString::asprintf("%X", message.ID));

    const LocalTime time = platform::ReadLocalTime();
    const timespec sentAt = record::Now();
    const int result = m_api.SetCANSendMessage(&message);
    if (result == 1)
        record::RecordFrameAt(record::Direction::Sent, message, sentAt);
    if (result == 1)
        m_display.AppendLogLine(FrameSentLine(m_display.IncrementTotalSend(), time, message));
    else
        m_display.AppendLogLine(SendFailureLine(m_display.IncrementTotalSendError(), time, result));
}

void FrameSender::ToggleAutoSend()
{
    if (m_autoSendActive) {
        StopAutoSend();
        return;
    }
    const int32_t period = ParseAutoSendPeriod(m_dialog.ItemText(IDC_EDIT_PERIOD).toStdString());
    m_dialog.SetTimer(kAutoSendTimerId, static_cast<uint32_t>(period));
    m_dialog.SetItemText(IDC_BUTTON_AUTO_SEND, QStringLiteral("Stop Send"));
    m_autoSendActive = true;
}

void FrameSender::StopAutoSend()
{
    if (!m_autoSendActive)
        return;
    m_dialog.KillTimer(kAutoSendTimerId);
    m_dialog.SetItemText(IDC_BUTTON_AUTO_SEND, QStringLiteral("Auto Send"));
    m_autoSendActive = false;
}
