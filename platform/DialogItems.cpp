/*
 * Limits texts to a buffer's size and timer periods to a fixed range, whatever the back end.
 */
#include "platform/DialogItems.h"

#include <algorithm>

namespace platform {

std::string DialogItems::ItemText(int id, int capacity) const
{
    // Otherwise capacity 0 would convert -1 to a huge size and cut nothing.
    if (capacity <= 0)
        return {};
    std::string text = ItemText(id);
    text.resize(std::min(text.size(), static_cast<std::size_t>(capacity - 1)));
    return text;
}

uint32_t DialogItems::TimerPeriodFor(uint32_t periodMs)
{
    constexpr uint32_t kMinimum = 10;         // USER_TIMER_MINIMUM
    constexpr uint32_t kMaximum = 0x7FFFFFFF; // USER_TIMER_MAXIMUM
    return std::clamp(periodMs, kMinimum, kMaximum);
}

} // namespace platform
