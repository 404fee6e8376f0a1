#include "app/ProcessSignals.h"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What `beforeEnd` is given of kSignalEndsWithin; the rest is for ending.
constexpr std::chrono::milliseconds kBeforeEndTime{1500};
constexpr std::chrono::milliseconds kForcedEndAfter{1900};

// The signal's default action, delivered to the calling thread.
[[noreturn]] void EndAs(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

} // namespace

void EndOnTerminationSignals(std::function<void(std::chrono::steady_clock::time_point deadline)> beforeEnd)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([beforeEnd = std::move(beforeEnd), signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        const Clock::time_point received = Clock::now();
        // Ends the process on time even when `beforeEnd` is held up (a standard error nobody reads).
        std::thread([signal, received] {
            std::this_thread::sleep_until(received + kForcedEndAfter);
            EndAs(signal);
        }).detach();
        beforeEnd(received + kBeforeEndTime);
        EndAs(signal);
    }).detach();
}

void FillClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        // The lowest free number: this one, as the ones below it are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}
