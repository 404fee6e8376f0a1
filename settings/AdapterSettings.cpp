// Placeholder: being written.
#include "settings/AdapterSettings.h"

AdapterSettings::AdapterSettings(platform::Dialog& dialog, TrafficDisplay& display, const AdapterApi& api)
    : m_dialog(dialog), m_display(display), m_api(api) {}
void AdapterSettings::SetBitRate() {}
void AdapterSettings::SetFilter() {}
void AdapterSettings::StopTransmit() {}
void AdapterSettings::ClearReceiveFifo() {}
void AdapterSettings::GetErrorCode() {}
