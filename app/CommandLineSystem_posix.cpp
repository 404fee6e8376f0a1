/*
 * Supplies the Linux side of the command line: the table that decides which arguments the parser
 * hands on to Qt, and two pieces of the usage text.
 */
#include "app/CommandLineSystem.h"

#include <array>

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
