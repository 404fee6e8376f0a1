// Bit rate, acceptance filter and the controller commands. Each reports on the status line only.
#pragma once

#include "adapter/AdapterApi.h"

namespace platform {
class DialogItems;
}
class TrafficDisplay;

class AdapterSettings {
public:
    AdapterSettings(platform::DialogItems& dialog, TrafficDisplay& display, const AdapterApi& api);

    void SetBitRate();       // button 1004
    void SetFilter();        // button 1016
    void StopTransmit();     // button 1005
    void ClearReceiveFifo(); // button 1006
    void GetErrorCode();     // button 1007

private:
    platform::DialogItems& m_dialog;
    TrafficDisplay& m_display;
    const AdapterApi& m_api;
};
