/*
 * Turns an error byte into status text, with a fixed sentence for known codes and the hex value
 * for others.
 */
#include "settings/ErrorCodeText.h"

#include <cstdio>

std::string ErrorCodeText(uint8_t code)
{
    switch (code) {
    case 0x00: return "No error.";
    case 0x10: return "Stuff error!!!";
    case 0x20: return "Form error!!!";
    case 0x30: return "ACK error!!!";
    case 0x40: return "Bit Recessive error!!!";
    case 0x50: return "Bit Dominant error!!!";
    case 0x60: return "CRC error!!!";
    case 0x70: return "Software set error!!!";
    case 0xFF: return "command error!!!";
    default: {
        char text[32];
        // The longest result, with two hex digits, takes 26 characters and the terminator.
        std::snprintf(text, sizeof text, "Undefined error!!! (0x%X).", code);
        return text;
    }
    }
}
