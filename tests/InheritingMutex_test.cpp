/*
 * Uses the mutex through the standard lock types: two threads contend for it with lock_guard, a
 * second thread probes it with try_lock, and condition_variable_any releases and retakes it during
 * a wait.
 */
#include "platform/InheritingMutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using platform::InheritingMutex;

TEST(InheritingMutex, KeepsThreadsOutOfEachOthersWay)
{
    InheritingMutex mutex;
    long counter = 0; // plain: only the lock keeps the increments whole
    const auto add = [&] {
        for (int i = 0; i < 100000; ++i) {
            const std::lock_guard lock(mutex);
            ++counter;
        }
    };
    std::thread other(add);
    add();
    other.join();
    EXPECT_EQ(counter, 200000);
}

TEST(InheritingMutex, TryLockFailsWhileAnotherThreadHoldsIt)
{
    InheritingMutex mutex;
    std::unique_lock held(mutex);
    // get() waits for the answer, so the attempt is over before the lock is released below.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());
    held.unlock();
    const bool taken = std::async(std::launch::async, [&] {
        const bool locked = mutex.try_lock();
        // The thread that took the lock also gives it back, before it ends.
        if (locked)
            mutex.unlock();
        return locked;
    }).get();
    EXPECT_TRUE(taken);
}

TEST(InheritingMutex, AConditionWaitReleasesItAndTakesItBack)
{
    InheritingMutex mutex;
    std::condition_variable_any changed;
    bool ready = false;
    std::thread setter([&] {
        const std::lock_guard lock(mutex);
        ready = true;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    // If the setter ran first, ready is already true and the wait returns at once, so an early
    // notification loses nothing.
    changed.wait(lock, [&] { return ready; });
    EXPECT_TRUE(ready);
    EXPECT_TRUE(lock.owns_lock());
    lock.unlock();
    setter.join();
}
