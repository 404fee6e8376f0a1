// The record rules of the library README, written out for the fuzz targets to check against, and
// records decoded from a fuzzer's input: mostly valid ones, some invalid, a few of any bytes.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "fuzz/FuzzInput.h"

#include <cstdint>

constexpr std::uint32_t IdWidthMask(bool extended) { return extended ? 0x1FFFFFFFu : 0x7FFu; }

// IDE and RTR 0 or 1, DLC up to 8, ID within its format's width; the gap is not looked at.
inline bool MessageIsValid(const CAN_Message& m)
{
    return m.IDE <= 1 && m.RTR <= 1 && m.DLC <= 8 && m.ID <= IdWidthMask(m.IDE == 1);
}

// Slot 0 to 13, RTR, IDE and Activation 0 or 1, ID within its format's width; any mask.
inline bool FilterIsValid(const CAN_Filter& f)
{
    return f.Number <= 13 && f.RTR <= 1 && f.IDE <= 1 && f.Activation <= 1 && f.ID <= IdWidthMask(f.IDE == 1);
}

// 0 or 1 mostly, any 16-bit value now and then.
inline std::uint16_t FlagField(FuzzInput& input)
{
    const std::uint8_t choice = input.byte();
    return choice < 0xF0 ? static_cast<std::uint16_t>(choice & 1) : input.u16();
}

// An identifier within the format's width mostly, any 32-bit value now and then.
inline std::uint32_t IdField(FuzzInput& input, std::uint16_t ide)
{
    const std::uint32_t id = input.u32();
    return id & (input.byte() < 0xE0 ? IdWidthMask(ide == 1) : 0xFFFFFFFFu);
}

inline CAN_Message MessageFrom(FuzzInput& input)
{
    CAN_Message message{};
    if (input.byte() >= 0xF0) {
        input.bytes(&message, sizeof message);
        return message;
    }
    message.IDE = FlagField(input);
    message.RTR = FlagField(input);
    message.DLC = static_cast<std::uint16_t>(input.byte() % 10);
    message.ID = IdField(input, message.IDE);
    input.bytes(message.Data, sizeof message.Data);
    return message;
}

inline CAN_Filter FilterFrom(FuzzInput& input)
{
    CAN_Filter filter{};
    if (input.byte() >= 0xF0) {
        input.bytes(&filter, sizeof filter);
        return filter;
    }
    filter.Number = static_cast<std::uint16_t>(input.byte() % 15);
    filter.IDE = FlagField(input);
    filter.RTR = FlagField(input);
    filter.Activation = FlagField(input);
    filter.ID = IdField(input, filter.IDE);
    filter.MaskID = input.u32();
    return filter;
}
