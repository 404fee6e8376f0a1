// Placeholder: being written.
#include "window/TrafficDisplay.h"

struct TrafficDisplay::Private {};
TrafficDisplay::TrafficDisplay(platform::Dialog&) : d(std::make_unique<Private>()) {}
TrafficDisplay::~TrafficDisplay() = default;
void TrafficDisplay::SetStatus(const QString&) {}
void TrafficDisplay::AppendLogLine(const QString&) {}
void TrafficDisplay::ResetCounters() {}
uint64_t TrafficDisplay::IncrementTotalSend() { return 0; }
uint64_t TrafficDisplay::IncrementTotalSendError() { return 0; }
uint64_t TrafficDisplay::TotalReceive() const { return 0; }
void TrafficDisplay::Clear() {}
void TrafficDisplay::WindowGone() {}
std::shared_ptr<ReceivedFrameReporter> TrafficDisplay::ReceivedFrames() const { return nullptr; }
