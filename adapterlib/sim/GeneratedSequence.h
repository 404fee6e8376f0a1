// The simulated peer's generated frames carry a sequence number in their data bytes, byte i
// holding bits 8i..8i+7, so whoever receives them can tell whether a frame was lost. The peer
// writes it; tests and benchmarks read it back from the received records.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

inline void writeGeneratedSequence(std::uint8_t* data, std::size_t length, std::uint64_t sequence)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(sequence >> (8 * i));
}

// From the record's data bytes, at most eight however large its DLC.
inline std::uint64_t generatedSequenceOf(const CAN_Message& message)
{
    std::uint64_t sequence = 0;
    const std::size_t length = std::min<std::size_t>(message.DLC, sizeof message.Data);
    for (std::size_t i = 0; i < length; ++i)
        sequence |= std::uint64_t{message.Data[i]} << (8 * i);
    return sequence;
}
