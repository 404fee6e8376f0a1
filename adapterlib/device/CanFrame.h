// One classic CAN frame as the adapter handles it internally, and its conversion from and to the
// 20-byte CAN_Message record.
#pragma once

#include "adapter/FrameText.h"
#include "adapter/QDM2600_BEX_CAN.h"

#include <array>
#include <cstdint>
#include <optional>

struct CanFrame {
    static constexpr std::uint32_t kMaxStandardId = frame_text::kStandardIdMask;
    static constexpr std::uint32_t kMaxExtendedId = frame_text::kExtendedIdMask;
    static constexpr std::uint8_t kMaxDlc = frame_text::kMaxDataBytes;

    std::uint32_t id = 0;
    bool extended = false;
    bool remote = false;
    std::uint8_t dlc = 0;
    std::array<std::uint8_t, 8> data{};
    // When the bus side received it, in ns of CLOCK_REALTIME (a kernel receive timestamp); 0 when
    // not known. Lets Clear receive FIFO drop exactly the frames received before it.
    std::int64_t receivedAtNs = 0;
    // The wall clock now, as receivedAtNs counts it.
    static std::int64_t realtimeNowNs();

    // nullopt when the record is not a valid frame: IDE or RTR other than 0/1, DLC above 8,
    // identifier wider than its format. Data bytes are copied whatever DLC says.
    static std::optional<CanFrame> fromMessage(const CAN_Message& message);
    // Fills every byte of the record, gap included.
    void toMessage(CAN_Message& message) const;

    // Orders frames as bus arbitration does: the lower key wins. Compares the arbitration
    // fields bit by bit (base identifier, RTR/SRR, IDE, identifier extension, RTR).
    std::uint32_t arbitrationKey() const;

    bool operator==(const CanFrame&) const = default;
};
