// The status text for a CAN controller error code, matched as a whole byte.
#pragma once

#include <cstdint>
#include <string>

//   0x00 -> "No error."              0x40 -> "Bit Recessive error!!!"   0x70 -> "Software set error!!!"
//   0x10 -> "Stuff error!!!"         0x50 -> "Bit Dominant error!!!"    0xFF -> "command error!!!"
//   0x20 -> "Form error!!!"          0x60 -> "CRC error!!!"
//   0x30 -> "ACK error!!!"           any other, e.g. 0x05 -> "Undefined error!!! (0x5)."
std::string ErrorCodeText(uint8_t code);
