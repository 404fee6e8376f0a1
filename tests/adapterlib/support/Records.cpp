/*
 * Fills the library's C records and frames field by field from plain arguments, without checking
 * or correcting values, so tests can also build unusual ones.
 */
#include "tests/adapterlib/support/Records.h"

CAN_Message dataFrame(std::uint32_t id, std::uint16_t ide, std::initializer_list<std::uint8_t> data)
{
    // Zeroed first, so RTR stays 0 and data bytes past the list read as 0.
    CAN_Message message{};
    message.IDE = ide;
    message.ID = id;
    message.DLC = static_cast<std::uint16_t>(data.size());
    std::size_t i = 0;
    // Data must have room for the whole list; DLC is its length.
    for (std::uint8_t byte : data)
        message.Data[i++] = byte;
    return message;
}

CAN_Message remoteFrame(std::uint32_t id, std::uint16_t ide, std::uint16_t dlc)
{
    CAN_Message message{};
    message.IDE = ide;
    message.ID = id;
    // Stored as given; the data bytes stay zero.
    message.DLC = dlc;
    message.RTR = 1;
    return message;
}

CAN_Filter filterSlot(std::uint16_t number, std::uint32_t id, std::uint32_t mask, std::uint16_t rtr,
                      std::uint16_t ide, std::uint16_t activation)
{
    // Zeroing also covers the gap fields, which no argument sets.
    CAN_Filter filter{};
    filter.Number = number;
    filter.ID = id;
    filter.MaskID = mask;
    filter.RTR = rtr;
    filter.IDE = ide;
    filter.Activation = activation;
    return filter;
}

CanFrame canFrame(std::uint32_t id, bool extended, bool remote)
{
    CanFrame frame;
    frame.id = id;
    frame.extended = extended;
    frame.remote = remote;
    return frame;
}
