/*
 * Checks and stores slot settings, and passes a frame at the first enabled slot that matches it.
 */
#include "adapterlib/device/AcceptanceFilter.h"

bool AcceptanceFilter::set(const CAN_Filter& record)
{
    if (record.Number >= kSlotCount || record.RTR > 1 || record.IDE > 1 || record.Activation > 1)
        return false;
    const bool extended = record.IDE == 1;
    const std::uint32_t widest = extended ? CanFrame::kMaxExtendedId : CanFrame::kMaxStandardId;
    if (record.ID > widest)
        return false;
    slots_[record.Number] = Slot{record.ID, record.MaskID & widest, extended, record.RTR == 1,
                                 record.Activation == 1};
    return true;
}

void AcceptanceFilter::reset() { slots_ = {}; }

bool AcceptanceFilter::accepts(const CanFrame& frame) const
{
    bool anyEnabled = false;
    for (const Slot& slot : slots_) {
        if (!slot.enabled)
            continue;
        anyEnabled = true;
        // The XOR leaves a 1 where the IDs differ, and the mask keeps the bits that count. Slot ID
        // 0x120 with mask 0x7F0 takes 0x125 (0x005 & 0x7F0 is 0) but not 0x135 (0x015 & 0x7F0 is
        // 0x010).
        if (slot.extended == frame.extended && slot.remote == frame.remote
            && ((frame.id ^ slot.id) & slot.mask) == 0)
            return true;
    }
    return !anyEnabled;
}
