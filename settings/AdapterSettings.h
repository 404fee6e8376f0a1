// Bit rate, acceptance filter and the controller commands. Each reports on the status line only,
// once its call has answered (see WindowTurn).
#pragma once

#include "adapter/AdapterApi.h"

#include <functional>
#include <string>

namespace platform {
class DialogItems;
}
class TrafficDisplay;
class WindowTurn;

class AdapterSettings {
public:
    AdapterSettings(platform::DialogItems& dialog, TrafficDisplay& display, WindowTurn& turn, const AdapterApi& api);

    void SetBitRate();       // button 1004
    void SetFilter();        // button 1016
    void StopTransmit();     // button 1005
    void ClearReceiveFifo(); // button 1006
    void GetErrorCode();     // button 1007

private:
    platform::DialogItems& m_dialog;
    // Calls the library with `call` and shows `success` or `failure` for its result.
    void ReportOutcome(std::function<int()> call, std::string success, std::string failure);

    TrafficDisplay& m_display;
    WindowTurn& m_turn;
    const AdapterApi& m_api;
};
