#include "app/CQDM2600_BEX_CAN_UtilityApp.h"
#include "app/CommandLine.h"
#include "res/Resources.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Before QApplication: --help, --version and mistakes need no display and open no window.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(Usage().c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(VersionLine().c_str(), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\n%s", kProgramFileName, line.error.c_str(), Usage().c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    ApplyToEnvironment(line);

    CQDM2600_BEX_CAN_UtilityApp app(argc, argv);
    return app.Run();
}
