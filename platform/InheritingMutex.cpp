/*
 * Wraps a pthread mutex so that a failure to create or lock it surfaces as std::system_error
 * carrying the pthread error code, while try_lock turns any error into false.
 */
#include "platform/InheritingMutex.h"

#include <system_error>

namespace platform {

InheritingMutex::InheritingMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT); // a plain mutex where refused
    const int error = pthread_mutex_init(&m_mutex, &attributes);
    // Destroyed before the check, so the throwing path releases it too; an initialised mutex no
    // longer needs its attributes.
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

} // namespace platform
