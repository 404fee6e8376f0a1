// Chooses the transport from the environment variable QDM2600_BEX_CAN_BUS, read at each connect.
// The value is <name>[:<options>]; unset or empty is "sim". Each transport is a folder of its own
// (adapterlib/<name>/) with an entry header declaring its check and open, and one row of the table
// in TransportSelection.cpp, so adding a transport is adding a folder and a row.
#pragma once

#include "adapterlib/device/Transport.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// What a factory gets besides the options text.
struct TransportRequest {
    int channelNumber;       // 1 = CAN1, 2 = CAN2
    std::uint32_t bitRate;   // the controller's rate at connect
    TransportListener& listener;
};

// A transport's two entry points, declared by each folder's entry header.
using CheckTransportOptions = std::string(std::string_view options);
using OpenTransport = std::unique_ptr<Transport>(std::string_view options, const TransportRequest& request,
                                                 std::string& why);

struct TransportKind {
    std::string_view name;   // the value's text before ':'
    std::string_view usage;  // how to write the value, for refusals: "sim[:<options>]"
    // Checks the options text without touching any device; empty when fine, else a one-line reason.
    CheckTransportOptions* check;
    // Opens the transport for one channel; nullptr with a one-line reason in `why` when it cannot.
    OpenTransport* open;
};

class TransportSelection {
public:
    static constexpr const char* kVariable = "QDM2600_BEX_CAN_BUS";

    struct Choice {
        const TransportKind* kind;
        std::string options;  // the text after ':', empty when there is none
    };

    static std::span<const TransportKind> kinds();

    // The row the value names and its checked options, or a one-line reason naming the variable
    // and the value.
    static std::variant<Choice, std::string> parse(std::string_view value);

    // Opens the transport the variable names for a channel; nullptr with `why` filled when the
    // value is refused or the transport cannot open.
    static std::unique_ptr<Transport> open(const TransportRequest& request, std::string& why);
};
