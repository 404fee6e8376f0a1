#include "app/ProcessSignals.h"

#include <thread>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// What `beforeEnd` is given of kSignalEndsWithin; the rest is for ending.
constexpr std::chrono::milliseconds kBeforeEndTime{1500};

// 128 + SIGINT, as a shell reports a program Ctrl+C ended.
constexpr UINT kEndedByInterrupt = 130;

std::function<void(Clock::time_point)>& BeforeEnd()
{
    static std::function<void(Clock::time_point)> beforeEnd;
    return beforeEnd;
}

// Ctrl+C, Ctrl+Break, the console closing, logoff and shutdown: the console's termination signals.
// The handler runs on a thread of its own; the process ends when it returns, or at the latest when
// the system stops waiting for it.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    const Clock::time_point received = Clock::now();
    std::thread([received] {
        std::this_thread::sleep_until(received + kSignalEndsWithin - std::chrono::milliseconds(100));
        ExitProcess(kEndedByInterrupt);
    }).detach();
    BeforeEnd()(received + kBeforeEndTime);
    ExitProcess(kEndedByInterrupt);
}

} // namespace

void EndOnTerminationSignals(std::function<void(std::chrono::steady_clock::time_point deadline)> beforeEnd)
{
    BeforeEnd() = std::move(beforeEnd);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A program of the GUI subsystem starts without standard handles unless it is given some.
void FillClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) >= 0)
            continue;
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
    }
}
