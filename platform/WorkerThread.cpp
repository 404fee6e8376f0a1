/*
 * Runs a body on a detached thread and reports its end through a shared flag instead of a join.
 * The flag is set under the mutex once the body returns, waking all waiters. Waiting again after
 * the end returns at once, since the flag is never reset.
 */
#include "platform/WorkerThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

struct WorkerThread::State {
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
};

WorkerThread::WorkerThread(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<WorkerThread> WorkerThread::Start(std::function<void()> body, Priority priority)
{
    auto state = std::make_shared<State>();
    try {
        std::thread thread([state, body = std::move(body), priority] {
            RaiseThisThread(priority);
            body();
            std::lock_guard lock(state->mutex);
            // Means the body has returned; the thread may still be destroying what the body
            // captured.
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
    // On timeout this gives the flag's current value, false while the body still runs.
    return m_state->endedChanged.wait_for(lock, timeout, [&] { return m_state->ended; });
}

void WorkerThread::WaitForEnd()
{
    std::unique_lock lock(m_state->mutex);
    m_state->endedChanged.wait(lock, [&] { return m_state->ended; });
}

bool WorkerThread::HasEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

} // namespace platform
