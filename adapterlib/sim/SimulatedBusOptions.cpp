/*
 * Turns the comma-separated option text of the simulated bus into a SimulatedBusOptions, or into a
 * one-line reason when a piece of it is not understood. Parsing starts from the defaults and
 * applies the options from left to right, so a repeated option replaces the earlier value, and the
 * first bad one ends it. Bit rates are not converted from text but matched against spellings built
 * from the adapter's rate table. The conflict between flood and load is judged after the loop, so
 * their order in the text does not matter.
 */
#include "adapterlib/sim/SimulatedBusOptions.h"

#include "adapterlib/device/BitTiming.h"
#include "adapter/PrintableText.h"

#include <charconv>

namespace {

std::optional<unsigned> parseUnsigned(std::string_view text, unsigned maximum)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters such as "50%", and a number too large for unsigned
    // arrives as an error instead of wrapping.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
        return std::nullopt;
    return value;
}

// A bit rate in kbit/s as the library's README lists it: whole kilobits, then the fraction's
// digits without trailing zeros ("12.5", "31.25", "1000").
std::string kilobitText(std::uint32_t bitsPerSecond)
{
    std::string text = std::to_string(bitsPerSecond / 1000);
    if (const std::uint32_t fraction = bitsPerSecond % 1000; fraction != 0) {
        // Adding 1000 keeps leading zeros of the fraction: 31250 leaves 250, "1250" becomes "250",
        // then "25", giving "31.25". The fraction is not 0, so the trimming stops before the
        // string is empty.
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0')
            digits.pop_back();
        text += '.' + digits;
    }
    return text;
}

// Exactly one of the sixteen spellings, no other way of writing the number.
std::optional<std::uint32_t> parseKilobits(std::string_view text)
{
    // Comparing text rather than values refuses "250.0" and "0250".
    for (unsigned code = 0; const auto bitsPerSecond = BitTiming::bitRateForCode(code); ++code)
        if (text == kilobitText(*bitsPerSecond))
            return bitsPerSecond;
    return std::nullopt;
}

} // namespace

std::optional<SimulatedBusOptions> SimulatedBusOptions::parse(std::string_view text, std::string& why)
{
    SimulatedBusOptions options;
    bool loadGiven = false;
    // A trailing comma leaves `more` set with no text, so an empty last option is still examined
    // and refused as unknown; only wholly empty text skips the loop.
    for (bool more = !text.empty(); more;) {
        const std::size_t comma = text.find(',');
        const std::string_view option = text.substr(0, comma);
        more = comma != std::string_view::npos;
        text = more ? text.substr(comma + 1) : std::string_view();
        const std::size_t equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
        const bool hasValue = equals != std::string_view::npos;

        if (name == "flood" && !hasValue) {
            options.flood = true;
        } else if (name == "load" && hasValue) {
            const auto percent = parseUnsigned(value, 100);
            if (!percent) {
                why = "load must be a whole percentage from 0 to 100";
                return std::nullopt;
            }
            options.loadPercent = *percent;
            loadGiven = true;
        } else if (name == "peer" && hasValue) {
            if (value == "off") {
                options.peerBitRate.reset();
                continue;
            }
            options.peerBitRate = parseKilobits(value);
            if (!options.peerBitRate) {
                why = "peer must be off or one of the adapter's rates in kbit/s (12.5 to 1000)";
                return std::nullopt;
            }
        } else if (name == "dlc" && hasValue) {
            const auto dlc = parseUnsigned(value, 8);
            if (!dlc) {
                why = "dlc must be 0 to 8";
                return std::nullopt;
            }
            options.generatedDlc = static_cast<std::uint8_t>(*dlc);
        } else {
            why = "unknown option \"" + printableText(option, 32) + "\" (options: load=<0..100>, flood, peer=<kbit/s|off>, dlc=<0..8>)";
            return std::nullopt;
        }
    }
    // loadGiven records that the option was present, so even load=0 conflicts with flood.
    if (options.flood && loadGiven) {
        why = "flood and load exclude each other";
        return std::nullopt;
    }
    return options;
}
