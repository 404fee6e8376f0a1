// The program on Windows: the same command line, record and main window as on Linux, on the Win32
// back end. A program of the GUI subsystem has no console of its own: --help, --version and
// mistakes go to the standard output it was given, else to the console it was started from, else
// to a message box.
#include "app/CommandLine.h"
#include "app/RecordStart.h"
#include "record/TrafficRecorder.h"
#include "res/ResourceNames.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <cstdio>
#include <io.h>
#include <windows.h>
#undef MessageBox

namespace {

// True when `stream` (stdout or stderr) can be written: given by the parent, or the parent's
// console attached to.
bool ConsoleFor(FILE* stream)
{
    if (_get_osfhandle(_fileno(stream)) >= 0)
        return true;
    static const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    return attached && std::freopen("CONOUT$", "w", stream) != nullptr;
}

void Show(FILE* stream, const std::string& text)
{
    if (ConsoleFor(stream)) {
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    } else {
        MessageBoxA(nullptr, text.c_str(), kProgramFileName, MB_OK);
    }
}

void ShowError(const std::string& message) { Show(stderr, std::string(kProgramFileName) + ": " + message + "\n"); }

} // namespace

int main(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help: Show(stdout, Usage()); return 0;
    case CommandLine::Action::Version: Show(stdout, VersionLine()); return 0;
    case CommandLine::Action::Error:
        Show(stderr, std::string(kProgramFileName) + ": " + line.error + "\n" + Usage());
        return 2;
    case CommandLine::Action::Run: break;
    }
    if (!line.ignored.empty())
        ShowError(IgnoredArgumentsNotice(line));
    ApplyToEnvironment(line);
    if (const std::string missing = MissingDisplay(line); !missing.empty()) {
        ShowError(missing);
        return 1;
    }

    const RecordStart started = StartRecord(line, ShowError);
    if (started.failed)
        return 1;
    record::TrafficRecorder* recorder = started.recorder;
    if (recorder != nullptr) {
        // A message box of its own: it needs no window thread.
        recorder->SetNoticeHandler([](const std::string& message) {
            MessageBoxA(nullptr, message.c_str(), kProgramFileName, MB_OK);
        });
    }

    int status = 0;
    {
        CQDM2600_BEX_CAN_UtilityDlg dialog(LinkedAdapterApi(), recorder);
        dialog.DoModal();
    }
    if (recorder != nullptr) {
        recorder->SetNoticeHandler({});
        recorder->Close();
        if (const std::string incomplete = recorder->Incomplete(); !incomplete.empty()) {
            ShowError(incomplete);
            status = 1;
        }
    }
    return status;
}
