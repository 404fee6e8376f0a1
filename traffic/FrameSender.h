// Send and Auto Send: the frame composed in the "Message" group, transmitted once or on timer 1.
#pragma once

#include "adapter/AdapterApi.h"

namespace platform {
class Dialog;
}
class TrafficDisplay;

class FrameSender {
public:
    FrameSender(platform::Dialog& dialog, TrafficDisplay& display, const AdapterApi& api);

    void SendFrame();      // button 1029 and every tick of timer 1
    void ToggleAutoSend(); // button 1031
    void StopAutoSend();   // on Close and when the window is destroyed
    bool AutoSendActive() const { return m_autoSendActive; }

private:
    platform::Dialog& m_dialog;
    TrafficDisplay& m_display;
    const AdapterApi& m_api;
    bool m_autoSendActive = false;
};
