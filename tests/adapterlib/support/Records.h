// Builders for the records and frames the library's tests hand to it.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/CanFrame.h"
#include "adapterlib/sim/GeneratedSequence.h"

#include <cstdint>
#include <initializer_list>

CAN_Message dataFrame(std::uint32_t id, std::uint16_t ide, std::initializer_list<std::uint8_t> data);
CAN_Message remoteFrame(std::uint32_t id, std::uint16_t ide, std::uint16_t dlc);
CAN_Filter filterSlot(std::uint16_t number, std::uint32_t id, std::uint32_t mask, std::uint16_t rtr,
                      std::uint16_t ide, std::uint16_t activation);
CanFrame canFrame(std::uint32_t id, bool extended, bool remote);
