/*
 * Drives the library through its exported functions and turns their short waits into waits with a
 * long deadline. The receive helpers all loop in receiveFirst(), while awaitErrorCode() polls
 * through eventually(). The waits set on the device outlast a single test object, so TearDown()
 * restores them.
 */
#include "tests/adapterlib/support/SimulatedAdapter.h"

#include <thread>

using namespace std::chrono_literals;

void SimulatedAdapter::TearDown()
{
    CAN_Disconnect();
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, AdapterDevice::kTransmitWait);
}

void SimulatedAdapter::connect(const char* bus, int channel)
{
    // Has to precede CAN_Connect, so that the connection is made with this test's bus.
    busVariable.set(bus);
    ASSERT_EQ(CAN_Connect(channel), 1) << bus;
}

void SimulatedAdapter::waitLongForAcknowledgements()
{
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, kPatience);
}

std::optional<CAN_Message> SimulatedAdapter::receiveFirst(const std::function<bool(const CAN_Message&)>& wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        CAN_Message message{};
        // A frame that does not match is dropped, and later calls cannot get it back.
        if (CAN_Receive_Block(&message) == 1 && wanted(message))
            return message;
    }
    return std::nullopt;
}

std::optional<CAN_Message> SimulatedAdapter::receiveWithId(std::uint32_t id, std::uint16_t ide)
{
    return receiveFirst([&](const CAN_Message& m) { return m.ID == id && m.IDE == ide; });
}

std::optional<CAN_Message> SimulatedAdapter::receiveNext()
{
    return receiveFirst([](const CAN_Message&) { return true; });
}

std::uint8_t SimulatedAdapter::awaitErrorCode(std::uint8_t code)
{
    std::uint8_t last = 0;
    eventually([&] {
        // Reset on each poll, so a failed read cannot leave an earlier code behind as the result.
        last = 0;
        return CAN_GetCANErrorCode(&last) == 1 && last == code;
    });
    return last;
}

bool SimulatedAdapter::eventually(const std::function<bool()>& condition, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition is tested before the clock, so it runs at least once even with zero patience.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
