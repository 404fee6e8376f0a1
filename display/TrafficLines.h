// The texts of the traffic log's lines and of the counter fields. Pure functions, on the writer
// the traffic record's line is written on too (record/RecordLine.h).
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "platform/LocalTime.h"

#include <cstdint>
#include <string>

// "DLL ver %d.%d"
std::string DllVersionLine(int major, int minor);

// "%I64u %02d:%02d:%02d:%03d ==> ID:0x%X IDE:%d RTR:%d DLC:%d DATA: " then "0x%02X " for each of
// Data[0 .. min(DLC, 8) - 1]. Always ends in a blank.
//   count 1, 09:05:03.007, std ID 0x7FF, DLC 2, data 19 20 ...
//     -> "1 09:05:03:007 ==> ID:0x7FF IDE:0 RTR:0 DLC:2 DATA: 0x19 0x20 "
//   DLC 0  -> "... DLC:0 DATA: "
//   DLC 15 -> "... DLC:15 DATA: " and exactly 8 bytes
std::string FrameSentLine(uint64_t count, const LocalTime& time, const CAN_Message& message);

// The same with "<==" in place of "==>".
std::string FrameReceivedLine(uint64_t count, const LocalTime& time, const CAN_Message& message);

// "%I64u %02d:%02d:%02d:%03d ==> " + the text for a send result other than 1:
//   0 -> "Transmit Fail!!!", 2 -> "Transmit Pending!!!", 3 -> "Transmit Buffer full!!!",
//   any other -> "Can't send message!!!"
std::string SendFailureLine(uint64_t count, const LocalTime& time, int result);

// The status line's text, and a send's, while a call of the library has not come back.
inline constexpr const char* kNoAnswerText = "Adapter does not answer!!!";

// "%I64u %02d:%02d:%02d:%03d ==> Adapter does not answer!!!": a send not made, since a call of the
// library has not come back.
std::string NoAnswerLine(uint64_t count, const LocalTime& time);

// A counter field: unsigned decimal, no leading zeros or blanks.
std::string CounterText(uint64_t value);
