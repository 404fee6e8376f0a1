// A mutex whose holder runs at the priority of its highest waiter while it holds it (priority
// inheritance, where the system has it: Linux). The Auto Send ticks run at real-time priority and
// share locks with the window thread, which does not: with a plain mutex a tick waits for as long
// as a busy machine keeps a preempted window thread from finishing its few instructions under the
// lock (docs/PERFORMANCE.md, History). Where the system lacks it, a plain mutex.
#pragma once

#include <chrono>

#include <pthread.h>

namespace platform {

class InheritingMutex {
public:
    InheritingMutex();
    ~InheritingMutex();
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;

    // Lockable, for std::lock_guard, std::unique_lock and std::condition_variable_any.
    void lock();
    void unlock();
    bool try_lock();
    // Waits for the lock until `deadline`; false when it came first.
    bool try_lock_until(std::chrono::steady_clock::time_point deadline);

private:
    pthread_mutex_t m_mutex;
};

} // namespace platform
