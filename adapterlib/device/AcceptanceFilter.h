// The adapter's 14 acceptance-filter slots. A frame is accepted when some enabled slot has the
// frame's IDE and RTR and (frame ID ^ slot ID) & slot mask == 0; with no slot enabled every
// frame is accepted.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/CanFrame.h"

#include <array>
#include <cstdint>

class AcceptanceFilter {
public:
    static constexpr std::size_t kSlotCount = 14;

    // Stores one slot setting. False, and nothing changes, when the record is invalid: slot
    // above 13, RTR, IDE or Activation other than 0/1, ID wider than its format. Mask bits
    // beyond the format's width are ignored.
    bool set(const CAN_Filter& record);
    // Every slot disabled and zeroed.
    void reset();

    bool accepts(const CanFrame& frame) const;

private:
    struct Slot {
        std::uint32_t id = 0;
        std::uint32_t mask = 0;
        bool extended = false;
        bool remote = false;
        bool enabled = false;
    };

    std::array<Slot, kSlotCount> slots_{};
};
