// The QDM2600_BEX_CAN_BUS value: accepted exactly when the library README's grammar takes it, with
// the options it names; a refusal is one line of printable text of bounded length.
#include "adapterlib/sim/SimulatedBusOptions.h"
#include "adapterlib/TransportSelection.h"
#include "fuzz/FuzzInput.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The defaults are what an empty value or a bare "sim" must give. An empty `peer` stands for
// "peer=off".
struct ModelOptions {
    unsigned load = 0;
    bool flood = false;
    std::optional<std::uint32_t> peer = 250'000;
    unsigned dlc = 8;
};

// Decimal digits only, at most `maximum`.
std::optional<unsigned> WholeNumber(std::string_view text, unsigned maximum)
{
    // Refuses "load=" and "dlc=" with nothing after the sign.
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so a long run of digits cannot overflow: with maximum 100 the
        // value never passes 1009. Leading zeros are taken, "007" giving 7.
        if (value > maximum)
            return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> ListedRate(std::string_view text)
{
    static const std::pair<std::string_view, std::uint32_t> kRates[] = {
        {"12.5", 12'500}, {"16", 16'000},   {"20", 20'000},   {"25", 25'000},   {"31.25", 31'250}, {"40", 40'000},
        {"50", 50'000},   {"62.5", 62'500}, {"80", 80'000},   {"100", 100'000}, {"125", 125'000},  {"200", 200'000},
        {"250", 250'000}, {"400", 400'000}, {"500", 500'000}, {"1000", 1'000'000},
    };
    // The spelling must match exactly: "62.5" gives 62500, while "0250" and "250.0" are refused.
    for (const auto& [spelling, bitsPerSecond] : kRates)
        if (text == spelling)
            return bitsPerSecond;
    return std::nullopt;
}

// socketcan[:<if1>[,<if2>]]: at most two names, each empty or as the kernel takes it (1 to 15
// bytes, not "." or "..", no '/', ':', ',' or white space).
bool SocketCanModel(std::string_view value)
{
    if (value == "socketcan" || value == "socketcan:")
        return true;
    if (value.substr(0, 10) != "socketcan:")
        return false;
    std::string_view rest = value.substr(10);
    for (int names = 1;; ++names) {
        // Reached after a second comma, so "socketcan:a,b," is refused although its third name is
        // empty, while "socketcan:," passes as two empty names.
        if (names > 2)
            return false;
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (!name.empty()) {
            if (name.size() > 15 || name == "." || name == "..")
                return false;
            // A comma needs no test here, since the names were split at it.
            for (const char c : name)
                if (c == '/' || c == ':' || c == ' ' || (c >= '\t' && c <= '\r'))
                    return false;
        }
        if (comma == std::string_view::npos)
            return true;
        rest = rest.substr(comma + 1);
    }
}

// A second reading of the grammar for the simulated bus, kept apart from the parsers under test so
// that the two can be compared. No value means the text must be refused.
std::optional<ModelOptions> Model(std::string_view value)
{
    ModelOptions options;
    if (value.empty() || value == "sim" || value == "sim:")
        return options;
    if (value.substr(0, 4) != "sim:")
        return std::nullopt;
    std::string_view rest = value.substr(4);
    bool loadGiven = false;
    while (true) {
        const std::size_t comma = rest.find(',');
        // Without a comma `comma` is npos and substr takes all that is left. A trailing comma, as
        // in "sim:flood,", leaves an empty option, which matches no branch and is refused.
        const std::string_view option = rest.substr(0, comma);
        if (option == "flood") {
            options.flood = true;
        } else if (option.substr(0, 5) == "load=") {
            const auto load = WholeNumber(option.substr(5), 100);
            if (!load)
                return std::nullopt;
            // A repeated option overwrites the earlier one: "load=5,load=7" gives 7.
            options.load = *load;
            // Remembers that load was named, since "load=0" leaves the same value as no load at
            // all.
            loadGiven = true;
        } else if (option == "peer=off") {
            options.peer.reset();
        } else if (option.substr(0, 5) == "peer=") {
            options.peer = ListedRate(option.substr(5));
            if (!options.peer)
                return std::nullopt;
        } else if (option.substr(0, 4) == "dlc=") {
            const auto dlc = WholeNumber(option.substr(4), 8);
            if (!dlc)
                return std::nullopt;
            options.dlc = *dlc;
        } else {
            return std::nullopt;
        }
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    // Tested after the loop, so the order does not matter: "flood,load=0" and "load=0,flood" are
    // both refused.
    if (options.flood && loadGiven)
        return std::nullopt;
    return options;
}

} // namespace

// Runs one value through TransportSelection and, for the simulated bus, SimulatedBusOptions, then
// compares the outcome with the models above. Another transport's choice returns early; a refusal
// goes on to the checks of its text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto parsed = TransportSelection::parse(value);
    const auto model = Model(value);
    const auto* choice = std::get_if<TransportSelection::Choice>(&parsed);
    if (choice != nullptr && choice->kind->name != "sim") {
        // Another transport's row, chosen by the name before the first colon.
        FUZZ_CHECK(choice->kind->name == value.substr(0, value.find(':')));
        if (choice->kind->name == "socketcan")
            FUZZ_CHECK(SocketCanModel(value));
        return 0;
    }
    std::string ignored;
    const auto options = choice != nullptr ? SimulatedBusOptions::parse(choice->options, ignored) : std::nullopt;
    // A choice of "sim" promises that its options parse, so a refusal only at this second step
    // breaks the rule.
    FUZZ_CHECK(choice == nullptr || options.has_value());
    // Checks both directions: nothing accepted that the model refuses, and nothing refused that it
    // accepts.
    FUZZ_CHECK(options.has_value() == model.has_value());
    if (choice == nullptr)
        FUZZ_CHECK(!SocketCanModel(value));
    // The check above makes `model` hold a value whenever `options` does, so it can be read here.
    if (options) {
        FUZZ_CHECK(options->loadPercent == model->load);
        FUZZ_CHECK(options->flood == model->flood);
        FUZZ_CHECK(options->peerBitRate == model->peer);
        FUZZ_CHECK(options->generatedDlc == model->dlc);
        return 0;
    }
    // Only a refusal gets this far, as a choice has either returned or failed a check, so `parsed`
    // holds the string and std::get does not throw.
    const std::string& why = std::get<std::string>(parsed);
    FUZZ_CHECK(why.rfind("QDM2600_BEX_CAN_BUS=\"", 0) == 0);
    FUZZ_CHECK(why.size() <= 600);
    // A line break fails the lower bound. A byte from 0x80 up fails one of the two, whether char
    // is signed or not.
    for (const char c : why)
        FUZZ_CHECK(c >= 0x20 && c < 0x7F);
    return 0;
}
