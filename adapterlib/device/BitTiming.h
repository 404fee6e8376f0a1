// Bit rates of the adapter's rate codes and the length of frames on the wire.
#pragma once

#include "adapterlib/device/CanFrame.h"

#include <chrono>
#include <cstdint>
#include <optional>

class BitTiming {
public:
    static constexpr std::uint32_t kDefaultBitRate = 250'000;

    // Bits per second of a rate code: 0 = 12.5 kbit/s ... 12 = 250 kbit/s ... 15 = 1 Mbit/s;
    // nullopt for a code above 15.
    static std::optional<std::uint32_t> bitRateForCode(unsigned code);
    // True for one of the sixteen rates above.
    static bool isSupportedBitRate(std::uint32_t bitsPerSecond);

    // Bit times a frame occupies the bus when it is acknowledged: SOF to end of frame with the
    // frame's actual stuff bits, plus the 3-bit inter-frame space.
    static int acknowledgedFrameBits(const CanFrame& frame);
    // Bit times of an attempt that gets no acknowledgement: SOF to the ACK slot, then an
    // error frame (6-bit flag, 8-bit delimiter) and the inter-frame space.
    static int unacknowledgedAttemptBits(const CanFrame& frame);
    // Bits from SOF to the last CRC bit before stuffing, and the stuff bits the frame needs.
    static int unstuffedBits(const CanFrame& frame);
    static int stuffBits(const CanFrame& frame);

    static std::chrono::nanoseconds duration(int bits, std::uint32_t bitsPerSecond);
};
