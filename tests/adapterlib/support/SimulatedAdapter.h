// Test fixture: runs the library's simulated adapter through its exported functions, with helpers
// to receive with a deadline and to wait for the error code.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/AdapterDevice.h"
#include "tests/adapterlib/support/BusVariableGuard.h"
#include "tests/adapterlib/support/Records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class SimulatedAdapter : public ::testing::Test {
protected:
    // Generous limits: only reached when something is wrong.
    static constexpr std::chrono::seconds kPatience{10};

    void TearDown() override;

    // Connects with QDM2600_BEX_CAN_BUS set to `bus`; fails the test unless CAN_Connect gives 1.
    void connect(const char* bus, int channel = kChannelCan1);
    // Makes a send wait long enough for any acknowledgement, so that 1 and 2 do not depend on
    // how fast this machine schedules the bus thread.
    static void waitLongForAcknowledgements();

    // Receives until a frame satisfies `wanted` or kPatience passes.
    static std::optional<CAN_Message> receiveFirst(const std::function<bool(const CAN_Message&)>& wanted);
    static std::optional<CAN_Message> receiveWithId(std::uint32_t id, std::uint16_t ide);
    // The next frame, however long the bus thread takes (CAN_Receive_Block itself waits ~100 ms).
    static std::optional<CAN_Message> receiveNext();
    // Polls CAN_GetCANErrorCode until it reads `code` or kPatience passes; returns the last code.
    static std::uint8_t awaitErrorCode(std::uint8_t code);
    // Polls until `condition` holds or `patience` passes.
    static bool eventually(const std::function<bool()>& condition, std::chrono::seconds patience = kPatience);

    // QDM2600_BEX_CAN_BUS, set per test and put back after it.
    BusVariableGuard busVariable;
};
