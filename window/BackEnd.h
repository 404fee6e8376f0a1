// The window back end of this build: Qt widgets on Linux (platform/widgets/), Win32 on Windows
// (platform/win32/). Both give platform::Dialog with the same calls; the resources the window
// takes from its system come through the two calls below, one file per system.
#pragma once

#ifdef _WIN32
#include "platform/win32/Dialog.h"
#else
#include "platform/widgets/Dialog.h"
#endif

#include <string>

// The program's icon on `dialog`'s title bar and task-bar button.
void ShowApplicationIcon(platform::Dialog& dialog);
// An entry of the string table as a control text; empty for an unknown ID.
std::string LoadStringResource(int id);
