/*
 * Carries out the window's settings buttons: each method reads the controls it needs, makes one
 * call through the adapter API and puts the outcome on the status line. The object keeps only
 * references, so the dialog, the display and the adapter API must outlive it, and each press reads
 * the controls afresh.
 */
#include "settings/AdapterSettings.h"

#include "adapter/BitRates.h"
#include "display/TrafficDisplay.h"
#include "fields/FieldReads.h"
#include "fields/ParseHexField.h"
#include "platform/DialogItems.h"
#include "res/resource.h"
#include "settings/ErrorCodeText.h"

namespace {
// Only 1 counts as success; any other result, whatever its value, gives the failure text.
std::string Outcome(int result, const char* success, const char* failure)
{
    return result == 1 ? success : failure;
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
    // The adapter has already been given the code; a code outside the table only clears the status
    // line, and returning here keeps an index of -1 away from ComboText.
    if (code >= kBitRatesByCode.size()) {
        m_display.SetStatus({});
        return;
    }
    // The entry's text goes in unchanged, inner blanks included.
    const std::string entry = m_dialog.ComboText(IDC_COMBO_SPEED, index);
    m_display.SetStatus("Set CAN baud rate (" + entry + (result == 1 ? ") success." : ") failed!!!"));
}

void AdapterSettings::SetFilter()
{
    // Zeroed first, so a member not set below goes out as 0.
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
        m_display.SetStatus("Get CAN ErrorCode failed!!!");
        return;
    }
    m_display.SetStatus(ErrorCodeText(code));
}
