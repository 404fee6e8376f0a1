/*
 * Alternates between testing a condition and processing Qt events for up to 10 ms at a time.
 */
#include "tests/support/ProcessEventsUntil.h"

#include <QCoreApplication>

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    // Tested before the clock, so a condition that already holds succeeds even with a zero
    // timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
