/*
 * Runs a callback on a worker thread at fixed steps from a start time, sleeping on a condition
 * variable so that a stop request cuts the sleep short. The thread's lambda and the handle share
 * one State, which lives until both have let go. Stopping sets the flag under the mutex, notifies,
 * then waits for the worker's end.
 */
#include "platform/TimerThread.h"

#include "platform/WorkerThread.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kStopWait{1000};
} // namespace

Clock::time_point NextTickDue(Clock::time_point due, Clock::time_point now, Clock::duration period)
{
    Clock::time_point next = due + period;
    // Rounds the lag up to whole periods: with period 10, due 10 and now 45 in clock ticks, next
    // is 20, (25 + 9) / 10 = 3 periods are added, giving 50.
    if (next < now)
        next += period * ((now - next + period - Clock::duration(1)) / period);
    return next;
}

struct TimerThread::State {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::shared_ptr<WorkerThread> thread;
};

TimerThread::TimerThread(std::chrono::milliseconds period, std::shared_ptr<State> state)
    : m_period(period), m_state(std::move(state))
{
}

std::unique_ptr<TimerThread> TimerThread::Start(std::chrono::milliseconds period, std::function<void()> tick)
{
    // A zero period would make NextTickDue divide by zero.
    period = std::max(period, std::chrono::milliseconds(1));
    auto state = std::make_shared<State>();
    const Clock::time_point start = Clock::now();
    auto thread = WorkerThread::Start(
        [state, period, start, tick = std::move(tick)] {
            Clock::time_point due = start + period;
            std::unique_lock lock(state->mutex);
            while (!state->stopped.wait_until(lock, due, [&] { return state->stop; })) {
                // Unlocked during the tick so Stop can set the flag meanwhile; the wait checks it
                // before another tick.
                lock.unlock();
                tick();
                lock.lock();
                due = NextTickDue(due, Clock::now(), period);
            }
        },
        WorkerThread::Priority::TimeCritical);
    if (thread == nullptr)
        return nullptr;
    state->thread = std::move(thread);
    return std::make_unique<TimerThread>(period, std::move(state));
}

TimerThread::~TimerThread()
{
    if (!m_stopped)
        Stop();
}

void TimerThread::Stop()
{
    Stop(Clock::now() + kStopWait);
}

bool TimerThread::Stop(Clock::time_point deadline)
{
    m_stopped = true;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->stopped.notify_all();
    if (deadline == Clock::time_point::max()) {
        m_state->thread->WaitForEnd();
        return true;
    }
    // Rounded up, so 0.3 ms left waits 1 ms; a past deadline gives 0 and merely polls.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::max(deadline - Clock::now(), Clock::duration(0)));
    return m_state->thread->WaitForEnd(left);
}

} // namespace platform
