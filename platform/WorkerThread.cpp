#include "platform/WorkerThread.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

struct WorkerThread::State {
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
};

namespace {

// Two nice levels above the thread's current one. Without the privilege the thread simply stays at
// normal priority.
void RaiseThisThreadTwoLevels()
{
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, nice - 2);
}

} // namespace

WorkerThread::WorkerThread(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<WorkerThread> WorkerThread::Start(std::function<void()> body, Priority priority)
{
    auto state = std::make_shared<State>();
    try {
        std::thread thread([state, body = std::move(body), priority] {
            if (priority == Priority::Highest)
                RaiseThisThreadTwoLevels();
            body();
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->endedChanged.notify_all();
        });
        thread.detach(); // the thread releases itself; `state` keeps the handle usable
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::make_shared<WorkerThread>(std::move(state));
}

bool WorkerThread::WaitForEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->endedChanged.wait_for(lock, timeout, [&] { return m_state->ended; });
}

bool WorkerThread::HasEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

} // namespace platform
