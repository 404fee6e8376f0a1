#include "platform/WorkerThread.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>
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

// The lowest real-time priority already runs ahead of every normal thread; a thread that blocks
// after a short piece of work cannot starve them (and the kernel keeps them a share regardless).
void EnterRealTimeRoundRobin()
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
}

} // namespace

WorkerThread::WorkerThread(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<WorkerThread> WorkerThread::Start(std::function<void()> body, Priority priority)
{
    auto state = std::make_shared<State>();
    try {
        std::thread thread([state, body = std::move(body), priority] {
            if (priority != Priority::Normal)
                RaiseThisThreadTwoLevels();
            if (priority == Priority::TimeCritical)
                EnterRealTimeRoundRobin();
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
