#include "settings/AdapterSettings.h"

#include "adapter/BitRates.h"
#include "fields/FieldReads.h"
#include "fields/ParseHexField.h"
#include "platform/DialogItems.h"
#include "res/resource.h"
#include "settings/ErrorCodeText.h"
#include "display/TrafficDisplay.h"

namespace {
QString Outcome(int result, const char* success, const char* failure)
{
    return QString::fromLatin1(result == 1 ? success : failure);
}
} // namespace

AdapterSettings::AdapterSettings(platform::DialogItems& dialog, TrafficDisplay& display, const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_api(api)
{
}

void AdapterSettings::SetBitRate()
{
    const int index = m_dialog.ComboGetCurSel(IDC_COMBO_SPEED);
    const auto code = static_cast<unsigned>(index); // no selection passes 0xFFFFFFFF
    const int result = m_api.SetCANSpeed(code);
    if (code >= kBitRatesByCode.size()) {
        m_display.SetStatus(QString());
        return;
    }
    // The entry's text goes in unchanged, inner blanks included.
    const QString entry = m_dialog.ComboText(IDC_COMBO_SPEED, index);
    m_display.SetStatus(QStringLiteral("Set CAN baud rate (") + entry +
                        (result == 1 ? QStringLiteral(") success.") : QStringLiteral(") failed!!!")));
}

void AdapterSettings::SetFilter()
{
    CAN_Filter filter{};
    filter.Number = ReadSelectionIndex(m_dialog, IDC_COMBO_FILTER_NUMBER);
    filter.ID = ReadHexField(m_dialog, IDC_EDIT_FILTER_ID, kIdFieldCapacity);
    filter.MaskID = ReadHexField(m_dialog, IDC_EDIT_FILTER_MASK, kIdFieldCapacity);
    filter.RTR = ReadSelectionIndex(m_dialog, IDC_COMBO_FILTER_RTR);
    filter.IDE = ReadSelectionIndex(m_dialog, IDC_COMBO_FILTER_IDE);
    filter.Activation = ReadSelectionIndex(m_dialog, IDC_COMBO_FILTER_ACTIVATION);
    m_display.SetStatus(Outcome(m_api.SetCANFilter(&filter), "Set CAN filter success.", "Set CAN filter failed!!!"));
}

void AdapterSettings::StopTransmit()
{
    m_display.SetStatus(Outcome(m_api.SetCANStopTransmit(), "Stop Transmit success.", "Stop Transmit failed!!!"));
}

void AdapterSettings::ClearReceiveFifo()
{
    m_display.SetStatus(
        Outcome(m_api.SetCANClearReceiveFIFO(), "Clear Receive FIFO success.", "Clear Receive FIFO failed!!!"));
}

void AdapterSettings::GetErrorCode()
{
    uint8_t code = 0;
    if (m_api.GetCANErrorCode(&code) != 1) {
        m_display.SetStatus(QStringLiteral("Get CAN ErrorCode failed!!!"));
        return;
    }
    m_display.SetStatus(ErrorCodeText(code));
}
