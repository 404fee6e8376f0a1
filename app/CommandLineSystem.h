// What the command line has that differs between the systems: the adapter library's file the
// usage names, and the window toolkit's own options (Qt's on Linux; the Win32 window has none).
#pragma once

#include <span>
#include <string_view>

struct ToolkitOption {
    std::string_view name;
    bool takesValue;
};

// The toolkit's documented options, passed on to it.
std::span<const ToolkitOption> ToolkitOptions();
// The adapter library's file name, as the usage names it.
std::string_view AdapterLibraryFile();
// The usage's closing word on the arguments that are not ours, ending in a newline.
std::string_view OtherArgumentsUsage();
