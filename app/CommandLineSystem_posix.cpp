#include "app/CommandLineSystem.h"

#include "app/CommandLine.h"

#include <array>
#include <cstdlib>

// Qt's documented command-line options (QGuiApplication, QApplication).
std::span<const ToolkitOption> ToolkitOptions()
{
    // Static because the returned span only refers to it. Names carry one dash, as the parser
    // strips the second before comparing; `true` makes it pass the following argument on too, as
    // in "-platform offscreen".
    static constexpr std::array kQtOptions{
        ToolkitOption{"-platform", true},      ToolkitOption{"-platformpluginpath", true},
        ToolkitOption{"-platformtheme", true}, ToolkitOption{"-plugin", true},
        ToolkitOption{"-qwindowgeometry", true}, ToolkitOption{"-qwindowicon", true},
        ToolkitOption{"-qwindowtitle", true},  ToolkitOption{"-style", true},
        ToolkitOption{"-stylesheet", true},    ToolkitOption{"-display", true},
        ToolkitOption{"-geometry", true},      ToolkitOption{"-reverse", false},
        ToolkitOption{"-session", true},       ToolkitOption{"-widgetcount", false},
        ToolkitOption{"-nograb", false},       ToolkitOption{"-dograb", false},
        ToolkitOption{"-sync", false},
    };
    return kQtOptions;
}

std::string_view AdapterLibraryFile() { return "libQDM2600_BEX_CAN.so"; }

std::string_view OtherArgumentsUsage()
{
    return "Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt; other arguments\n"
           "are ignored.\n";
}

std::string MissingDisplay(const CommandLine& line)
{
    const auto given = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    // As Qt reads its arguments: the option, with one dash or two, and a value after it.
    const std::vector<std::string>& arguments = line.qtArguments;
    const auto hasOption = [&](std::string_view option) {
        for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
            const std::string_view argument = arguments[i];
            if (argument == option || (argument.starts_with("--") && argument.substr(1) == option))
                return true;
        }
        return false;
    };
    if (given("QT_QPA_PLATFORM") || hasOption("-platform") || given("DISPLAY") || given("WAYLAND_DISPLAY") ||
        hasOption("-display"))
        return {};
    return "No display (neither DISPLAY nor WAYLAND_DISPLAY is set).";
}
