// A periodic timer on a thread of its own, at real-time priority when the system allows (else two
// nice levels up, else normal): a busy or descheduled window thread neither delays nor drops its
// ticks, and a busy machine delays them little. Ticks are due at absolute times
// (start + k * period), so a late tick does not shift the ones after it; a tick late by whole
// periods is run once, and the next one is the first still ahead.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// When the tick after one due at `due` is due, the tick having ended at `now`: the next time on
// the grid that is not yet past. Ticks missed while the thread was held up are not made up for.
//   period 10: due 10, now 12 -> 20      due 10, now 20 -> 20      due 10, now 21 -> 30
//              due 10, now 45 -> 50      due 10, now 50 -> 50      due 10, now 5  -> 20
std::chrono::steady_clock::time_point NextTickDue(std::chrono::steady_clock::time_point due,
                                                  std::chrono::steady_clock::time_point now,
                                                  std::chrono::steady_clock::duration period);

class TimerThread {
public:
    // Starts ticking every `period` (at least 1 ms); `tick` runs on the timer's thread. Returns
    // nullptr when the thread cannot be created.
    static std::unique_ptr<TimerThread> Start(std::chrono::milliseconds period, std::function<void()> tick);

    ~TimerThread(); // Stop(), waiting up to a second, unless stopped before
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // No tick starts once it returns. A tick under way is waited for until `deadline` (for as long
    // as it takes with time_point::max()); true when none is running any more. One stuck longer (in a library call) ends on its own later.
    bool Stop(std::chrono::steady_clock::time_point deadline);
    void Stop();
    std::chrono::milliseconds Period() const { return m_period; }

    struct State; // shared with the thread; public for make_shared only
    TimerThread(std::chrono::milliseconds period, std::shared_ptr<State> state);

private:
    std::chrono::milliseconds m_period;
    bool m_stopped = false;
    std::shared_ptr<State> m_state;
};

} // namespace platform
