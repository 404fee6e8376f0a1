#include "window/BackEnd.h"

#include "res/resource.h"

#include <windows.h>

void ShowApplicationIcon(platform::Dialog& dialog) { dialog.SetIcon(IDR_MAINFRAME); }

// From the string table of the program's resources (res/QDM2600_BEX_CAN_Utility.rc).
std::string LoadStringResource(int id)
{
    char text[256] = {};
    const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), text, sizeof text);
    return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}
