#include "app/CommandLine.h"

#include "adapter/PrintableText.h"
#include "app/CommandLineSystem.h"
#include "app/Environment.h"
#include "res/ResourceNames.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

// The result points into the table behind ToolkitOptions(), so that table must outlive the call;
// an empty table gives null for every argument. Names are compared whole: "--style" finds
// "-style", but "-style=x" finds nothing.
const ToolkitOption* FindToolkitOption(std::string_view argument)
{
    // Qt takes its options with one dash or two.
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    const auto options = ToolkitOptions();
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const ToolkitOption& option) { return option.name == argument; });
    return found == options.end() ? nullptr : &*found;
}

// An argument as a message quotes it: no terminal escape, no line break, no endless line.
std::string Quoted(std::string_view argument)
{
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + string for an overlapping copy.
    std::string quoted = "\"";
    return quoted.append(printableText(argument)).append("\"");
}

// Starts from a fresh CommandLine, so whatever was parsed before the mistake is dropped.
CommandLine Error(std::string message)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = std::move(message);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    // An empty list has no program name to copy, and the loop below then does not run.
    if (!arguments.empty())
        line.qtArguments.push_back(arguments[0]);
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded) {
            line.ignored.push_back(arguments[i]);
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            // Returning at once leaves later mistakes unread, while a mistake further left has
            // already ended the parse as an error.
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        // Only the first '=' splits: "--bus=sim:load=50" gives the name "--bus" and the value
        // "sim:load=50". Without one, `equals` is npos and the name is the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        std::optional<std::string>* target = name == "--bus" ? &line.bus : name == "--record" ? &line.record : nullptr;
        if (target != nullptr) {
            // A separate value is taken whatever it looks like, so "--bus --help" sets bus to
            // "--help". A repeated option overwrites the earlier value.
            if (equals != std::string_view::npos)
                *target = std::string(argument.substr(equals + 1));
            else if (i + 1 < arguments.size())
                *target = arguments[++i];
            else
                return Error("option " + Quoted(name) + " needs a value");
            // Catches "--record=" as well as an empty separate argument.
            if (target == &line.record && line.record->empty())
                return Error("option \"--record\" needs a file name, or \"-\" for standard output");
            if (target == &line.bus && line.bus->empty())
                return Error("option \"--bus\" needs a value");
            continue;
        }
        if (const ToolkitOption* toolkit = FindToolkitOption(argument)) {
            line.qtArguments.push_back(arguments[i]);
            if (toolkit->takesValue) {
                if (++i >= arguments.size())
                    return Error("option " + Quoted(argument) + " needs a value");
                line.qtArguments.push_back(arguments[i]);
            }
            continue;
        }
        line.ignored.push_back(arguments[i]);
    }
    return line;
}

std::string IgnoredArgumentsNotice(const CommandLine& line)
{
    if (line.ignored.empty())
        return {};
    std::string notice = "ignoring what is not an option of this program:";
    for (const std::string& argument : line.ignored)
        notice.append(" ").append(Quoted(argument));
    return notice + " (see --help)";
}

void ApplyToEnvironment(const CommandLine& line)
{
    // Without --bus, an inherited variable stays as it was.
    if (line.bus)
        SetEnvironmentValue("QDM2600_BEX_CAN_BUS", *line.bus);
}

std::string Usage()
{
    std::string usage = std::string("Usage: ") + kProgramFileName + " [OPTION]...\n";
    usage.append("Exercises a CAN bus adapter through its library, ").append(AdapterLibraryFile()).append(", in one window.\n");
    return usage.append(
           "\n"
           "  --bus VALUE      the adapter library's transport, as the variable QDM2600_BEX_CAN_BUS\n"
           "                   (which this overrides): sim, sim:load=50, sim:flood, ...\n"
           "  --record FILE    write every frame the window logs, sent and received, to FILE in\n"
           "                   candump's log format ('-' for standard output); an existing FILE\n"
           "                   is replaced once the window opens\n"
           "  -h, --help       show this help and exit\n"
           "      --version    show the version and exit\n"
           "\n")
        .append(OtherArgumentsUsage())
        .append("Exit status: 0 when the window is closed, 1 on a start-up error or an incomplete record,\n"
                "2 on an option given without a usable value.\n");
}

std::string VersionLine()
{
    return std::string(kProgramFileName) + " " + kProductVersion + "\n";
}
