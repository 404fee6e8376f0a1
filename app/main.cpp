// The program: its command line, its record and its main window, the same on every system; what
// differs is in the app/ files ending in _posix and _win32.
#include "app/CQDM2600_BEX_CAN_UtilityApp.h"
#include "app/CommandLine.h"
#include "app/RecordStart.h"
#include "app/StandardStreams.h"
#include "res/ResourceNames.h"

#include <cerrno>
#include <cstring>

namespace {

void PrintError(const std::string& message)
{
    WriteStandardError(std::string(kProgramFileName) + ": " + message + "\n");
}

// --help and --version: a write that fails (standard output closed, disk full) is reported and
// fails the program, as coreutils do.
int PrintToStandardOutput(const std::string& text)
{
    if (WriteStandardOutput(text))
        return 0;
    PrintError(std::string("write error: ") + std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Before the window toolkit starts: --help, --version and mistakes need no display and open no
    // window.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        return PrintToStandardOutput(Usage());
    case CommandLine::Action::Version:
        return PrintToStandardOutput(VersionLine());
    case CommandLine::Action::Error:
        WriteStandardError(std::string(kProgramFileName) + ": " + line.error + "\n" + Usage());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    if (!line.ignored.empty())
        PrintError(IgnoredArgumentsNotice(line));
    ApplyToEnvironment(line);
    if (const std::string missing = MissingDisplay(line); !missing.empty()) {
        PrintError(missing);
        return 1;
    }

    const RecordStart started = StartRecord(line, PrintError);
    if (started.failed)
        return 1;
    int status = 0;
    {
        CQDM2600_BEX_CAN_UtilityApp app(line.qtArguments, started.recorder);
        status = app.Run();
    }
    if (record::TrafficRecorder* recorder = started.recorder) {
        recorder->Close(); // gives up on a reader that takes nothing for a while
        if (const std::string incomplete = recorder->Incomplete(); !incomplete.empty()) {
            PrintError(incomplete);
            return status == 0 ? 1 : status;
        }
    }
    return status;
}
