#include "app/CQDM2600_BEX_CAN_UtilityApp.h"
#include "app/CommandLine.h"
#include "record/TrafficRecord.h"
#include "res/Resources.h"

#include <QMessageBox>
#include <QMetaObject>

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

    // The record lives until the process ends (never deleted): a receive worker may still be
    // recording while the program exits. Before any thread starts, for the signal handling.
    record::TrafficRecorder* recorder = nullptr;
    if (line.record) {
        std::string error;
        recorder = record::TrafficRecorder::Open(*line.record, error).release();
        if (recorder == nullptr) {
            std::fprintf(stderr, "%s: %s\n", kProgramFileName, error.c_str());
            return 1;
        }
        record::Install(recorder);
        record::CloseOnTerminationSignals(*recorder);
    }

    CQDM2600_BEX_CAN_UtilityApp app(argc, argv);
    if (recorder != nullptr) {
        recorder->SetErrorHandler([&app](const std::string& message) {
            QMetaObject::invokeMethod(&app, [message] {
                QMessageBox::warning(nullptr, QString::fromLatin1(kProgramFileName), QString::fromStdString(message));
            }, Qt::QueuedConnection);
        });
    }
    const int status = app.Run();
    if (recorder != nullptr) {
        recorder->SetErrorHandler({}); // the application object goes now
        recorder->Close();
        if (!recorder->Error().empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgramFileName, recorder->Error().c_str());
            return status == 0 ? 1 : status; // the record is incomplete
        }
    }
    return status;
}
