// The adapter's sixteen bit rates in bits per second, indexed by the rate code CAN_SetCANSpeed
// takes. Shared by the utility (the bit-rate entries) and by our library (the bus timing).
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::array<std::uint32_t, 16> kBitRatesByCode = {
    12'500, 16'000, 20'000, 25'000, 31'250, 40'000, 50'000, 62'500,
    80'000, 100'000, 125'000, 200'000, 250'000, 400'000, 500'000, 1'000'000};
