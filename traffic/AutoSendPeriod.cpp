/*
 * Parses the period text in one pass over white space, sign and digits, clamping as it goes.
 */
#include "traffic/AutoSendPeriod.h"

#include <algorithm>
#include <limits>

int32_t ParseAutoSendPeriod(std::string_view text)
{
    size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // Accumulate the magnitude, stopping once it can no longer fit.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    // Clamping at 2^31 on each digit keeps the next product far inside int64_t, however long the
    // text; "2147483648" ends as 2147483647, "-2147483648" stays exact.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));

    if (negative)
        return static_cast<int32_t>(-magnitude); // -2^31 at most
    return static_cast<int32_t>(std::min(magnitude, limit - 1));
}
