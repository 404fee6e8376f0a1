/*
 * Turns the window's settings controls into adapter calls and shows each outcome in the status
 * text. Inputs are read from the dialog first, then the call goes to the turn object with a
 * handler for its result. ReportOutcome serves the operations that have a fixed success and
 * failure text.
 */
#include "settings/AdapterSettings.h"

#include "adapter/BitRates.h"
#include "display/TrafficDisplay.h"
#include "fields/FieldReads.h"
#include "fields/ParseHexField.h"
#include "platform/DialogItems.h"
#include "res/resource.h"
#include "settings/ErrorCodeText.h"
#include "turn/WindowTurn.h"

AdapterSettings::AdapterSettings(platform::DialogItems& dialog, TrafficDisplay& display, WindowTurn& turn,
                                 const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_turn(turn), m_api(api)
{
}

void AdapterSettings::ReportOutcome(std::function<int()> call, std::string success, std::string failure)
{
    // The handler owns both texts, so they stay valid after this method returns. Only a result of
    // 1 counts as success.
    m_turn.Call<int>(std::move(call), [this, success = std::move(success), failure = std::move(failure)](int result) {
        m_display.SetStatus(result == 1 ? success : failure);
    });
}

void AdapterSettings::SetBitRate()
{
    const int index = m_dialog.ComboGetCurSel(IDC_COMBO_SPEED);
    const auto code = static_cast<unsigned>(index); // no selection passes 0xFFFFFFFF
    // Covers both ends with one test: index -1 has become 4294967295, so it lands here too. The
    // code still goes to the adapter, but its result is ignored and the status is blanked, as
    // there is no entry text to name.
    if (code >= kBitRatesByCode.size()) {
        m_turn.Call<int>([api = m_api, code] { return api.SetCANSpeed(code); }, [this](int) { m_display.SetStatus({}); });
        return;
    }
    // The entry's text goes in unchanged, inner blanks included.
    const std::string entry = m_dialog.ComboText(IDC_COMBO_SPEED, index);
    ReportOutcome([api = m_api, code] { return api.SetCANSpeed(code); }, "Set CAN baud rate (" + entry + ") success.",
                  "Set CAN baud rate (" + entry + ") failed!!!");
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
    // The lambda holds its own copy of the filter, so the pointer passed on does not refer to this
    // method's local.
    ReportOutcome([api = m_api, filter] { return api.SetCANFilter(&filter); }, "Set CAN filter success.",
                  "Set CAN filter failed!!!");
}

void AdapterSettings::StopTransmit()
{
    ReportOutcome([api = m_api] { return api.SetCANStopTransmit(); }, "Stop Transmit success.", "Stop Transmit failed!!!");
}

void AdapterSettings::ClearReceiveFifo()
{
    ReportOutcome([api = m_api] { return api.SetCANClearReceiveFIFO(); }, "Clear Receive FIFO success.",
                  "Clear Receive FIFO failed!!!");
}

void AdapterSettings::GetErrorCode()
{
    m_turn.CallFilling<uint8_t>(m_api.GetCANErrorCode, [this](int result, uint8_t code) {
        // The code is used only when the result is 1.
        m_display.SetStatus(result == 1 ? ErrorCodeText(code) : "Get CAN ErrorCode failed!!!");
    });
}
