/*
 * Wraps one pthread mutex, set up in the constructor and destroyed with the object. A failing
 * blocking lock throws, while the two try forms turn any error, a timeout included, into false.
 * The timed form goes through try_lock first and converts its deadline to an absolute timespec
 * only when that fails.
 */
#include "platform/InheritingMutex.h"

#include <system_error>

namespace platform {

InheritingMutex::InheritingMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT); // a plain mutex where refused
    // The result is kept until the attributes are destroyed, so a failed init throws without
    // leaving them behind; the destructor does not run then.
    const int error = pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "mutex");
}

InheritingMutex::~InheritingMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void InheritingMutex::lock()
{
    if (const int error = pthread_mutex_lock(&m_mutex); error != 0)
        throw std::system_error(error, std::generic_category(), "mutex lock");
}

void InheritingMutex::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool InheritingMutex::try_lock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

bool InheritingMutex::try_lock_until(std::chrono::steady_clock::time_point deadline)
{
    if (try_lock())
        return true;
#ifdef __linux__
    // The deadline on the monotonic clock, as the caller's steady clock is.
    const auto sinceEpoch = deadline.time_since_epoch();
    constexpr clockid_t kClock = CLOCK_MONOTONIC;
#else
    // Elsewhere timed locks take the wall clock.
    const auto sinceEpoch = (std::chrono::system_clock::now() + (deadline - std::chrono::steady_clock::now())).time_since_epoch();
#endif
    // Whole seconds first, then the rest: 2.5 s gives tv_sec 2 and tv_nsec 500,000,000, as tv_nsec
    // must stay below one second.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
#ifdef __linux__
    return pthread_mutex_clocklock(&m_mutex, kClock, &until) == 0;
#else
    return pthread_mutex_timedlock(&m_mutex, &until) == 0;
#endif
}

} // namespace platform
