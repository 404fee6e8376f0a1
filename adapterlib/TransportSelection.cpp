#include "adapterlib/TransportSelection.h"

#include "adapter/PrintableText.h"
#include "adapterlib/sim/SimulatedBus.h"
#ifdef __linux__
#include "adapterlib/qt/QtBusOptions.h"
#include "adapterlib/qt/QtTransportLoader.h"
#include "adapterlib/socketcan/SocketCanTransport.h"
#endif

#include <cstdlib>

namespace {

std::string checkSimulated(std::string_view options)
{
    std::string why;
    return SimulatedBusOptions::parse(options, why) ? std::string() : why;
}

std::unique_ptr<Transport> openSimulated(std::string_view options, const TransportRequest& request, std::string& why)
{
    const auto parsed = SimulatedBusOptions::parse(options, why);
    if (!parsed)
        return nullptr;
    return std::make_unique<SimulatedBus>(*parsed, request.channelNumber, request.bitRate, request.listener);
}

#ifdef __linux__
std::string checkQt(std::string_view options)
{
    const auto parsed = QtBusOptions::parse(options);
    const auto* why = std::get_if<std::string>(&parsed);
    return why != nullptr ? *why : std::string();
}

// Qt SerialBus devices, through the Qt transport module.
std::unique_ptr<Transport> openQt(std::string_view options, const TransportRequest& request, std::string& why)
{
    auto transport = QtTransportLoader::open(options, request.channelNumber, request.bitRate, request.listener, why);
    if (!transport)
        why = std::string(TransportSelection::kVariable) + "=\"" + printableText("qt:" + std::string(options)) + "\": " + why;
    return transport;
}

constexpr TransportKind kKinds[] = {
    {"sim", "sim[:<options>]", checkSimulated, openSimulated},
    {"socketcan", "socketcan[:<if-for-CAN1>[,<if-for-CAN2>]]", SocketCanTransport::check, SocketCanTransport::open},
    {"qt", "qt:<plugin>[:<device>[,<device>]]", checkQt, openQt},
};
#else
// Elsewhere the Linux transports are known by name and refused with the reason.
std::string linuxOnly(std::string_view) { return "this transport is Linux-only (use sim[:<options>])"; }

std::unique_ptr<Transport> refuseLinuxOnly(std::string_view options, const TransportRequest&, std::string& why)
{
    why = linuxOnly(options);
    return nullptr;
}

constexpr TransportKind kKinds[] = {
    {"sim", "sim[:<options>]", checkSimulated, openSimulated},
    {"socketcan", "socketcan[:<if-for-CAN1>[,<if-for-CAN2>]]", linuxOnly, refuseLinuxOnly},
    {"qt", "qt:<plugin>[:<device>[,<device>]]", linuxOnly, refuseLinuxOnly},
};
#endif

} // namespace

std::span<const TransportKind> TransportSelection::kinds() { return kKinds; }

std::variant<TransportSelection::Choice, std::string> TransportSelection::parse(std::string_view value)
{
    const std::string quoted = std::string(kVariable) + "=\"" + printableText(value) + "\": ";
    const std::size_t colon = value.find(':');
    const std::string_view name = value.empty() ? std::string_view("sim") : value.substr(0, colon);
    const std::string_view options = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
    for (const TransportKind& kind : kKinds) {
        if (kind.name != name)
            continue;
        if (std::string why = kind.check(options); !why.empty())
            return quoted + why;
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
    const auto parsed = parse(value != nullptr ? value : "");
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        why = *reason;
        return nullptr;
    }
    const Choice& choice = std::get<Choice>(parsed);
    return choice.kind->open(choice.options, request, why);
}
