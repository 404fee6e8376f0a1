#include "settings/ErrorCodeText.h"

QString ErrorCodeText(uint8_t code)
{
    switch (code) {
    case 0x00: return QStringLiteral("No error.");
    case 0x10: return QStringLiteral("Stuff error!!!");
    case 0x20: return QStringLiteral("Form error!!!");
    case 0x30: return QStringLiteral("ACK error!!!");
    case 0x40: return QStringLiteral("Bit Recessive error!!!");
    case 0x50: return QStringLiteral("Bit Dominant error!!!");
    case 0x60: return QStringLiteral("CRC error!!!");
    case 0x70: return QStringLiteral("Software set error!!!");
    case 0xFF: return QStringLiteral("command error!!!");
    default: return QString::asprintf("Undefined error!!! (0x%X).", code);
    }
}
