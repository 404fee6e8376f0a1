// Options of the simulated bus, the part after "sim:" in QDM2600_BEX_CAN_BUS: comma-separated
//   load=<0..100>   the peer transmits generated frames using that percentage of bus capacity
//   flood           the peer delivers generated frames as fast as the reader takes them
//   peer=<kbit/s>   the peer node's bit rate, one of the sixteen adapter rates written as
//                   12.5 16 20 25 31.25 40 50 62.5 80 100 125 200 250 400 500 1000 (default 250);
//                   peer=off leaves the adapter alone on the bus
//   dlc=<0..8>      data length of generated frames (default 8)
#pragma once

#include "adapterlib/device/BitTiming.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SimulatedBusOptions {
    unsigned loadPercent = 0;
    bool flood = false;
    // The adapter's rate after connect, so the peer hears it; nullopt: no peer node.
    std::optional<std::uint32_t> peerBitRate = BitTiming::kDefaultBitRate;
    std::uint8_t generatedDlc = 8;

    // Empty text gives the defaults. nullopt on a bad option, with a one-line reason in `why`.
    static std::optional<SimulatedBusOptions> parse(std::string_view text, std::string& why);

    bool generatesTraffic() const { return flood || loadPercent > 0; }
};
