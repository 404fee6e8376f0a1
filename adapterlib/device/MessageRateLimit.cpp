/*
 * Counts lines in fixed windows: the first offer after an interval has run out starts the next
 * window at that moment, while leftOut_ carries over until a line prints.
 */
#include "adapterlib/device/MessageRateLimit.h"

MessageRateLimit::Verdict MessageRateLimit::offer(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (!windowStart_ || now - *windowStart_ >= interval_) {
        windowStart_ = now;
        passedInWindow_ = 0;
    }
    if (passedInWindow_ >= burst_) {
        ++leftOut_;
        return {};
    }
    ++passedInWindow_;
    const Verdict verdict{true, leftOut_};
    leftOut_ = 0;
    return verdict;
}
