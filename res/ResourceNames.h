// The names and versions the resources carry, free of any toolkit: the window templates and the
// Windows build read them too.
#pragma once

// Icon 128 (IDR_MAINFRAME) in several sizes, as one icon file in the Qt resources, named after its
// ID as the Windows resource script names it.
inline constexpr const char* kApplicationIconResource = ":/icons/128.ico";

// Version block: file and product version, and the program file it names.
inline constexpr const char* kFileVersion = "1.0.0.1";
inline constexpr const char* kProductVersion = "1.0.0.1";
inline constexpr const char* kProgramFileName = "QDM2600_BEX_CAN_Utility";
