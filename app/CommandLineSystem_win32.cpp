#include "app/CommandLineSystem.h"

#include "app/CommandLine.h"

// The Win32 window takes no options of its own.
std::span<const ToolkitOption> ToolkitOptions() { return {}; }

std::string_view AdapterLibraryFile() { return "QDM2600_BEX_CAN.dll"; }

std::string_view OtherArgumentsUsage() { return "Other arguments are ignored.\n"; }

// A Win32 window has the desktop of the session it runs in.
std::string MissingDisplay(const CommandLine&) { return {}; }
