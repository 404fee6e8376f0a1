// Many threads call all 11 functions at once for a bounded time, two of them connecting and
// disconnecting in a storm: every result stays one the library README allows for some state the
// adapter could be in, no call hangs, and the adapter works normally afterwards.
#include "tests/adapterlib/support/SimulatedAdapter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStormLength = std::chrono::seconds(3);

enum Function {
    kVersion, kConnect, kDisconnect, kFirmware, kReceive, kSend, kSpeed, kFilter, kStop, kClear, kErrorCode, kCount
};

// Counts each function's calls and every result outside what the README allows.
struct Tally {
    std::array<std::atomic<long>, kCount> calls{};
    std::atomic<long> violations{0};
    std::array<std::atomic<int>, kCount> firstBadResult{};

    void record(Function function, bool allowed, int result)
    {
        ++calls[function];
        if (!allowed && violations++ == 0)
            firstBadResult[function] = result + 1000;
    }
};

bool IsOneOf(int value, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (value == a)
            return true;
    return false;
}

bool WellFormed(const CAN_Message& m)
{
    const std::uint32_t widest = m.IDE == 1 ? 0x1FFFFFFF : 0x7FF;
    if (m.IDE > 1 || m.RTR > 1 || m.DLC > 8 || m.ID > widest || m.gap != 0)
        return false;
    for (std::size_t i = m.DLC; i < sizeof m.Data; ++i)
        if (m.Data[i] != 0)
            return false;
    return true;
}

class Stress : public SimulatedAdapter {};

TEST_F(Stress, AllFunctionsFromManyThreadsDuringConnectStorms)
{
    // One bus value for the whole run: the environment is not for changing while others read it.
    connect("sim:load=30,dlc=8");
    const Clock::time_point end = Clock::now() + kStormLength;
    Tally tally;
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    const auto loop = [&](auto body) {
        return std::thread([&, body] {
            for (unsigned i = 0; Clock::now() < end; ++i)
                body(i);
            ++finished;
        });
    };

    // Connect and disconnect storms, on both channels and with a wrong channel code.
    for (int stormer = 0; stormer < 2; ++stormer) {
        threads.push_back(loop([&, stormer](unsigned i) {
            const int channel = (i + static_cast<unsigned>(stormer)) % 3 == 0 ? 5 : (i % 2 ? kChannelCan1 : kChannelCan2);
            const int result = CAN_Connect(channel);
            tally.record(kConnect, result == (channel == 5 ? 0 : 1), result);
            if (i % 4 == 3) {
                const int disconnected = CAN_Disconnect();
                tally.record(kDisconnect, disconnected == 1, disconnected);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 5));
        }));
    }
    for (int receiver = 0; receiver < 3; ++receiver) {
        threads.push_back(loop([&](unsigned) {
            CAN_Message message{};
            const int result = CAN_Receive_Block(&message);
            tally.record(kReceive, result == 0 || (result == 1 && WellFormed(message)), result);
        }));
    }
    for (int sender = 0; sender < 2; ++sender) {
        threads.push_back(loop([&](unsigned i) {
            CAN_Message message = dataFrame(0x100 + (i % 0x400), 0, {1, 2, 3, static_cast<std::uint8_t>(i)});
            if (i % 7 == 0)
                message.DLC = 9; // never sent, whatever the state
            const int result = CAN_SetCANSendMessage(&message);
            tally.record(kSend, message.DLC > 8 ? result == 0 : IsOneOf(result, {0, 1, 2, 3}), result);
        }));
    }
    threads.push_back(loop([&](unsigned i) {
        const unsigned code = i % 18; // 16 and 17 are no rate
        const int speed = CAN_SetCANSpeed(code);
        tally.record(kSpeed, code > 15 ? speed == 0 : IsOneOf(speed, {0, 1}), speed);
        const auto number = static_cast<std::uint16_t>(i % 16); // 14 and 15 are no slot
        const CAN_Filter slot = filterSlot(number, i % 0x800, 0x700, 0, 0, static_cast<std::uint16_t>(i % 3 == 0));
        const int filter = CAN_SetCANFilter(&slot);
        tally.record(kFilter, number > 13 ? filter == 0 : IsOneOf(filter, {0, 1}), filter);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }));
    for (int controller = 0; controller < 2; ++controller) {
        threads.push_back(loop([&](unsigned i) {
            int major = 0;
            int minor = 0;
            const int version = CAN_Get_DLL_Version(&major, &minor);
            tally.record(kVersion, version == 1 && major == 1 && minor == 3, version);
            std::uint8_t firmware = 0;
            const int fw = CAN_ReadFWVersion(&firmware);
            tally.record(kFirmware, fw == 0 || (fw == 1 && firmware == AdapterDevice::kFirmwareVersion), fw);
            std::uint8_t code = 0xEE;
            const int error = CAN_GetCANErrorCode(&code);
            tally.record(kErrorCode, error == 0 ? code == 0xEE : (error == 1 && IsOneOf(code, {0, 0x10, 0x20, 0x30})), error);
            if (i % 3 == 0) {
                const int stop = CAN_SetCANStopTransmit();
                tally.record(kStop, IsOneOf(stop, {0, 1}), stop);
            }
            if (i % 5 == 0) {
                const int clear = CAN_SetCANClearReceiveFIFO();
                tally.record(kClear, IsOneOf(clear, {0, 1}), clear);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }));
    }

    // Every call returns within its wait: the threads finish soon after the storm ends. A thread
    // stuck for a minute is a hang; it cannot be joined, so the run stops here.
    const Clock::time_point patience = end + std::chrono::seconds(60);
    while (finished < static_cast<int>(threads.size()) && Clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (finished < static_cast<int>(threads.size())) {
        ADD_FAILURE() << (threads.size() - static_cast<std::size_t>(finished.load())) << " threads stuck in a call";
        std::abort();
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(tally.violations.load(), 0);
    for (int f = 0; f < kCount; ++f) {
        EXPECT_GT(tally.calls[f].load(), 0) << "function " << f;
        EXPECT_EQ(tally.firstBadResult[f].load(), 0) << "function " << f << " gave " << (tally.firstBadResult[f] - 1000);
    }

    // Afterwards the adapter behaves as after any connect.
    ASSERT_EQ(CAN_Connect(kChannelCan1), 1);
    std::uint8_t firmware = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&firmware), 1);
    EXPECT_EQ(firmware, AdapterDevice::kFirmwareVersion);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u);
    EXPECT_TRUE(receiveNext().has_value()); // the generated frames flow again
    EXPECT_EQ(CAN_Disconnect(), 1);
    std::uint8_t code = 0xEE;
    EXPECT_EQ(CAN_GetCANErrorCode(&code), 0);
    EXPECT_EQ(code, 0xEE);
}

} // namespace
