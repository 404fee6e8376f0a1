// Placeholder: being written.
#include "window/TrafficLines.h"

QString DllVersionLine(int major, int minor) { return QString::asprintf("DLL ver %d.%d", major, minor); }
QString FrameSentLine(uint64_t, const LocalTime&, const CAN_Message&) { return {}; }
QString FrameReceivedLine(uint64_t, const LocalTime&, const CAN_Message&) { return {}; }
QString SendFailureLine(uint64_t, const LocalTime&, int) { return {}; }
QString CounterText(uint64_t value) { return QString::number(value); }
