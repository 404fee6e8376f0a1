#include "window/BackEnd.h"

#include <windows.h>

// From the string table of the program's resources (res/QDM2600_BEX_CAN_Utility.rc).
std::string LoadStringResource(int id)
{
    char text[256] = {};
    const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), text, sizeof text);
    return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}
