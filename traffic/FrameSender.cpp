// Placeholder: being written.
#include "traffic/FrameSender.h"

FrameSender::FrameSender(platform::Dialog& dialog, TrafficDisplay& display, const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_api(api) {}
void FrameSender::SendFrame() {}
void FrameSender::ToggleAutoSend() {}
void FrameSender::StopAutoSend() {}
