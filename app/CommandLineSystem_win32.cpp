#include "app/CommandLineSystem.h"

// The Win32 window takes no options of its own.
std::span<const ToolkitOption> ToolkitOptions() { return {}; }

std::string_view AdapterLibraryFile() { return "QDM2600_BEX_CAN.dll"; }

std::string_view OtherArgumentsUsage() { return "Other arguments are ignored.\n"; }
