#include "app/CQDM2600_BEX_CAN_UtilityApp.h"
#include "app/CommandLine.h"
#include "app/RecordStart.h"
#include "record/TrafficRecorder.h"
#include "res/Resources.h"

#include <QMessageBox>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// --help and --version: a write that fails (standard output closed, disk full) is reported and
// fails the program, as coreutils do.
int PrintToStandardOutput(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgramFileName, std::strerror(errno));
        return 1;
    }
    return 0;
}

void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kProgramFileName, message.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Before QApplication: --help, --version and mistakes need no display and open no window.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        return PrintToStandardOutput(Usage());
    case CommandLine::Action::Version:
        return PrintToStandardOutput(VersionLine());
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\n%s", kProgramFileName, line.error.c_str(), Usage().c_str());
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
    record::TrafficRecorder* recorder = started.recorder;

    // Qt gets its own options only: a value of ours that looks like one of them stays ours.
    std::vector<char*> qtArgv;
    for (const std::string& argument : line.qtArguments)
        qtArgv.push_back(const_cast<char*>(argument.c_str()));
    int qtArgc = static_cast<int>(qtArgv.size());
    qtArgv.push_back(nullptr);
    CQDM2600_BEX_CAN_UtilityApp app(qtArgc, qtArgv.data(), recorder);
    if (recorder != nullptr) {
        recorder->SetNoticeHandler([&app](const std::string& message) {
            QMetaObject::invokeMethod(&app, [message] {
                QMessageBox::warning(nullptr, QString::fromLatin1(kProgramFileName), QString::fromStdString(message));
            }, Qt::QueuedConnection);
        });
    }
    const int status = app.Run();
    if (recorder != nullptr) {
        recorder->SetNoticeHandler({}); // the application object goes now
        recorder->Close();              // gives up on a reader that takes nothing for a while
        if (const std::string incomplete = recorder->Incomplete(); !incomplete.empty()) {
            PrintError(incomplete);
            return status == 0 ? 1 : status;
        }
    }
    return status;
}
