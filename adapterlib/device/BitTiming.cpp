#include "adapterlib/device/BitTiming.h"

#include "adapter/BitRates.h"

#include <algorithm>
#include <array>

namespace {

// CRC delimiter, ACK slot, ACK delimiter, 7-bit end of frame, 3-bit inter-frame space.
constexpr int kAcknowledgedTailBits = 1 + 1 + 1 + 7 + 3;
// CRC delimiter, ACK slot, error flag, error delimiter, inter-frame space.
constexpr int kUnacknowledgedTailBits = 1 + 1 + 6 + 8 + 3;

// The stuffed part of a frame (SOF to the end of the CRC), one bit per entry.
class StuffedBits {
public:
    explicit StuffedBits(const CanFrame& frame)
    {
        append(0, 1);  // SOF
        if (frame.extended) {
            append(frame.id >> 18, 11);
            append(1, 1);  // SRR
            append(1, 1);  // IDE
            append(frame.id & 0x3FFFF, 18);
            append(frame.remote ? 1 : 0, 1);
            append(0, 2);  // r1, r0
        } else {
            append(frame.id, 11);
            append(frame.remote ? 1 : 0, 1);
            append(0, 2);  // IDE, r0
        }
        append(frame.dlc, 4);
        if (!frame.remote) {
            const int bytes = std::min<int>(frame.dlc, CanFrame::kMaxDlc);
            for (int i = 0; i < bytes; ++i)
                append(frame.data[static_cast<std::size_t>(i)], 8);
        }
        append(crc15(), 15);
    }

    int count() const { return count_; }

    int stuffCount() const
    {
        // After five equal bits the transmitter inserts one of the opposite value, which
        // starts the next run.
        int stuffed = 0;
        int run = 1;
        std::uint8_t last = bits_[0];
        for (int i = 1; i < count_; ++i) {
            const std::uint8_t bit = bits_[static_cast<std::size_t>(i)];
            run = bit == last ? run + 1 : 1;
            last = bit;
            if (run == 5) {
                ++stuffed;
                last = static_cast<std::uint8_t>(!last);
                run = 1;
            }
        }
        return stuffed;
    }

private:
    void append(std::uint32_t value, int width)
    {
        for (int bit = width - 1; bit >= 0; --bit)
            bits_[static_cast<std::size_t>(count_++)] = static_cast<std::uint8_t>((value >> bit) & 1);
    }

    // CRC-15 (polynomial 0x4599) over every bit appended so far.
    std::uint32_t crc15() const
    {
        std::uint32_t crc = 0;
        for (int i = 0; i < count_; ++i) {
            const bool feedback = (bits_[static_cast<std::size_t>(i)] ^ (crc >> 14)) & 1;
            crc = (crc << 1) & 0x7FFF;
            if (feedback)
                crc ^= 0x4599;
        }
        return crc;
    }

    std::array<std::uint8_t, 128> bits_{};
    int count_ = 0;
};

} // namespace

std::optional<std::uint32_t> BitTiming::bitRateForCode(unsigned code)
{
    if (code >= kBitRatesByCode.size())
        return std::nullopt;
    return kBitRatesByCode[code];
}

bool BitTiming::isSupportedBitRate(std::uint32_t bitsPerSecond)
{
    return std::find(kBitRatesByCode.begin(), kBitRatesByCode.end(), bitsPerSecond) != kBitRatesByCode.end();
}

int BitTiming::unstuffedBits(const CanFrame& frame) { return StuffedBits(frame).count(); }

int BitTiming::stuffBits(const CanFrame& frame) { return StuffedBits(frame).stuffCount(); }

int BitTiming::acknowledgedFrameBits(const CanFrame& frame)
{
    const StuffedBits bits(frame);
    return bits.count() + bits.stuffCount() + kAcknowledgedTailBits;
}

int BitTiming::unacknowledgedAttemptBits(const CanFrame& frame)
{
    const StuffedBits bits(frame);
    return bits.count() + bits.stuffCount() + kUnacknowledgedTailBits;
}

std::chrono::nanoseconds BitTiming::duration(int bits, std::uint32_t bitsPerSecond)
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(bits) * 1'000'000'000 / bitsPerSecond);
}
