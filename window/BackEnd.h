// What the window takes from its system besides the dialog layer: one file per system
// (BackEnd_posix.cpp: the Qt resources, BackEnd_win32.cpp: the program's resource script).
#pragma once

#include <string>

// An entry of the string table as a control text; empty for an unknown ID.
std::string LoadStringResource(int id);
