// Builders for the records and frames the library's tests hand to it, and the sequence number
// carried by generated frames.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/CanFrame.h"

#include <cstdint>
#include <initializer_list>

CAN_Message dataFrame(std::uint32_t id, std::uint16_t ide, std::initializer_list<std::uint8_t> data);
CAN_Message remoteFrame(std::uint32_t id, std::uint16_t ide, std::uint16_t dlc);
CAN_Filter filterSlot(std::uint16_t number, std::uint32_t id, std::uint32_t mask, std::uint16_t rtr,
                      std::uint16_t ide, std::uint16_t activation);
// The sequence number of a generated frame: data byte i holds bits 8i..8i+7.
std::uint64_t sequenceOf(const CAN_Message& message);
CanFrame canFrame(std::uint32_t id, bool extended, bool remote);
