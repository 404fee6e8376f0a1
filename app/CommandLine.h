// The program's command line, read before any window (or Qt platform) exists, so that --help and
// --version work without a display. With no arguments the program is the plain window; options of
// ours are an extension of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::optional<std::string> bus;    // --bus: overrides QDM2600_BEX_CAN_BUS
    std::optional<std::string> record; // --record: a file name, or "-" for standard output
    // What the application object gets: the program name and the toolkit's own options with their values.
    std::vector<std::string> qtArguments;
    std::vector<std::string> ignored; // neither ours nor the toolkit's (a file name, an unknown option)
    std::string error;                // what is wrong, when action is Error
};

// Options: -h/--help, --version, --bus VALUE, --record FILE ("--name=value" too); "--" ends them.
// The window toolkit's own options (Qt's on Linux: -platform NAME, -style NAME, -reverse, ...; none
// on Windows, app/CommandLineSystem.h) are left for it. The first of
// --help and --version wins over everything after it. A known option without its value is an
// error; any other argument is ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The line naming the ignored arguments, escaped and cut as every quoted text is; empty when
// none were ignored.
std::string IgnoredArgumentsNotice(const CommandLine& line);

// Why the window cannot open, in one line, checked before the toolkit would abort on it: no Qt
// platform chosen (neither QT_QPA_PLATFORM nor -platform) and no display to connect to (neither
// DISPLAY nor WAYLAND_DISPLAY, nor -display); an empty value counts as none. Empty when the window
// may open, as a Win32 window always may (app/CommandLineSystem_<system>.cpp).
std::string MissingDisplay(const CommandLine& line);

// Puts what the options set where its users read it: --bus into QDM2600_BEX_CAN_BUS, which the
// adapter library reads at each connect.
void ApplyToEnvironment(const CommandLine& line);

// The usage text, ending in a newline.
std::string Usage();
// The --version line, ending in a newline.
std::string VersionLine();
