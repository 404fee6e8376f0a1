#include "fields/ParseHexField.h"

#include <cstring>

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

// Plain ASCII rule: only 'a' to 'z' change.
char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// 16^places by 32-bit shifts: reaches 0 at eight places.
uint32_t Weight(size_t places)
{
    uint32_t weight = 1;
    for (size_t i = 0; i < places && weight != 0; ++i)
        weight <<= 4;
    return weight;
}
} // namespace

uint32_t ParseHexField(const char* text)
{
    const size_t length = std::strlen(text);
    uint32_t sum = 0;
    for (size_t k = 0; k < length; ++k) {
        const char c = ToUpperAscii(text[k]);
        const char* digit = std::strchr(kDigits, c); // c is never the terminator here
        if (digit != nullptr)
            sum += static_cast<uint32_t>(digit - kDigits) * Weight(length - 1 - k);
    }
    return sum;
}
