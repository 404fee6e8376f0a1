/*
 * Turns the environment variable's text into an open transport. parse() splits the text at its
 * first colon, finds the table row of that name and lets the row check the options; open() then
 * hands the same options to the row's open function. No choice is remembered between calls, so
 * each open() goes by the variable's value at that moment. A refusal travels as text, in the
 * variant from parse() and in `why` from open().
 */
#include "adapterlib/TransportSelection.h"

#include "adapter/PrintableText.h"
#include "adapterlib/qt/QtEntry.h"
#include "adapterlib/sim/SimulatedEntry.h"
#include "adapterlib/slcan/SlcanEntry.h"
#include "adapterlib/socketcan/SocketCanEntry.h"

#include <cstdlib>

namespace {

// A row of a transport that cannot run on this system keeps its name and usage and refuses
// every value with the reason; its folder is not built here.
#ifdef __linux__
#define LINUX_ONLY(check, open) check, open
#else
// Drops both arguments, so the Linux entry points named in the table are not referenced here.
#define LINUX_ONLY(check, open) refuseLinuxOnly, openLinuxOnly

std::string refuseLinuxOnly(std::string_view) { return "this transport is Linux-only (use sim[:<options>])"; }

std::unique_ptr<Transport> openLinuxOnly(std::string_view options, const TransportRequest&, std::string& why)
{
    why = refuseLinuxOnly(options);
    return nullptr;
}
#endif

constexpr TransportKind kKinds[] = {
    {"sim", "sim[:<options>]", simulated_transport::check, simulated_transport::open},
    {"socketcan", "socketcan[:<if-for-CAN1>[,<if-for-CAN2>]]", LINUX_ONLY(socketcan_transport::check, socketcan_transport::open)},
    {"qt", "qt:<plugin>[:<device>[,<device>]]", LINUX_ONLY(qt_transport::check, qt_transport::open)},
    {"slcan", "slcan:<port>[,<port>]", slcan_transport::check, slcan_transport::open},
};

} // namespace

std::span<const TransportKind> TransportSelection::kinds() { return kKinds; }

std::variant<TransportSelection::Choice, std::string> TransportSelection::parse(std::string_view value)
{
    const std::string quoted = std::string(kVariable) + "=\"" + printableText(value) + "\": ";
    const std::size_t colon = value.find(':');
    // Without a colon, substr(0, npos) takes the whole value. Only an entirely empty value means
    // sim: ":x" has an empty name and matches no row. Later colons stay in the options, so
    // "slcan:a:b" gives "a:b".
    const std::string_view name = value.empty() ? std::string_view("sim") : value.substr(0, colon);
    const std::string_view options = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
    for (const TransportKind& kind : kKinds) {
        if (kind.name != name)
            continue;
        if (std::string why = kind.check(options); !why.empty())
            return quoted + why;
        // The row pointer stays valid because the table is static; the options are copied because
        // `value` is only a view of the caller's text.
        return Choice{&kind, std::string(options)};
    }
    std::string known;
    for (const TransportKind& kind : kKinds)
        known += (known.empty() ? "" : " or ") + std::string(kind.usage);
    return quoted + "transport \"" + printableText(name, 32) + "\" is not available (use " + known + ")";
}

std::unique_ptr<Transport> TransportSelection::open(const TransportRequest& request, std::string& why)
{
    const char* value = std::getenv(kVariable);
    // getenv gives null for an unset variable, which a string_view must not be built from.
    const auto parsed = parse(value != nullptr ? value : "");
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        why = *reason;
        return nullptr;
    }
    const Choice& choice = std::get<Choice>(parsed);
    return choice.kind->open(choice.options, request, why);
}
