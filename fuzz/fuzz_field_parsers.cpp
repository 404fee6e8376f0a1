// The hexadecimal field parser and the Auto Send period parser against small models written from
// their headers' rules; the input is the text typed.
#include "fields/ParseHexField.h"
#include "fuzz/FuzzInput.h"
#include "traffic/AutoSendPeriod.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Right to left: the character at place p (0 is the rightmost) adds digit * 16^p while 16^p fits
// 32 bits; anything that is not a hexadecimal digit adds nothing but counts as a place.
std::uint32_t HexModel(const std::string& text)
{
    std::uint32_t sum = 0;
    for (std::size_t place = 0; place < text.size() && place < 8; ++place) {
        const char c = text[text.size() - 1 - place];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= 0)
            sum |= static_cast<std::uint32_t>(digit) << (4 * place);
    }
    return sum;
}

// strtol in base 10, which reads no further than a terminator either, saturated to 32 bits.
std::int32_t PeriodModel(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.substr(0, bytes.find('\0')); // what a C string holds

    FUZZ_CHECK(ParseHexField(text.c_str()) == HexModel(text));
    FUZZ_CHECK(ParseAutoSendPeriod(std::string_view(bytes)) == PeriodModel(text));
    // The same text cut to a field's capacity, as the window reads it.
    for (const int capacity : {kIdFieldCapacity, kDataFieldCapacity}) {
        const std::string cut = text.substr(0, static_cast<std::size_t>(capacity - 1));
        FUZZ_CHECK(ParseHexField(cut.c_str()) == HexModel(cut));
    }
    return 0;
}
