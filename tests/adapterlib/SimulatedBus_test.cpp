// The simulated bus through the exported functions: the heartbeat per channel, generated traffic
// with sequence numbers in load and flood modes, arbitration on a full bus, and the passes' pace.
#include "tests/adapterlib/support/SimulatedAdapter.h"

#include "adapterlib/sim/SimulatedBus.h"
#include "adapterlib/device/TransportListener.h"
#include "adapterlib/sim/SimulatedPeer.h"

#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class SimulatedBusTest : public SimulatedAdapter {};

TEST_F(SimulatedBusTest, EachChannelHasItsOwnHeartbeatCountingFromOne)
{
    for (const auto& [channel, id] : {std::pair{kChannelCan1, 0x12345601u}, std::pair{kChannelCan2, 0x12345602u}}) {
        connect("sim", channel);
        const auto first = receiveNext();
        const auto second = receiveNext();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->ID, id);
        EXPECT_EQ(first->IDE, 1);
        EXPECT_EQ(first->RTR, 0);
        EXPECT_EQ(first->DLC, 4);
        EXPECT_EQ(generatedSequenceOf(*first), 1u);
        EXPECT_EQ(second->ID, id);
        EXPECT_EQ(generatedSequenceOf(*second), 2u);
    }
}

TEST_F(SimulatedBusTest, LoadModeFramesCarryConsecutiveSequenceNumbers)
{
    connect("sim:load=50,dlc=4");
    for (std::uint64_t expected = 1; expected <= 300; ++expected) {
        const auto message = receiveNext();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->ID, SimulatedPeer::kGeneratedId);
        ASSERT_EQ(message->IDE, 0);
        ASSERT_EQ(message->DLC, 4);
        ASSERT_EQ(generatedSequenceOf(*message), expected);
    }
}

TEST_F(SimulatedBusTest, FloodModeLosesNothing)
{
    connect("sim:flood");
    for (std::uint64_t expected = 1; expected <= 100'000; ++expected) {
        const auto message = receiveNext();
        ASSERT_TRUE(message);
        ASSERT_EQ(generatedSequenceOf(*message), expected);
        ASSERT_EQ(message->DLC, 8);
    }
    EXPECT_EQ(AdapterDevice::instance().receiveOverflowCount(), 0u);
}

TEST_F(SimulatedBusTest, ShortGeneratedFramesCarryTheLowBytesOfTheSequence)
{
    connect("sim:flood,dlc=1");
    for (std::uint64_t sequence = 1; sequence <= 600; ++sequence) {
        const auto message = receiveNext();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->DLC, 1);
        ASSERT_EQ(message->Data[0], sequence % 256);
    }
}

TEST_F(SimulatedBusTest, OnAFullBusTheLowerIdentifierWinsArbitration)
{
    connect("sim:load=100");
    // The peer's frames (standard 0x555) occupy the bus back to back.
    const CAN_Message higherPriority = dataFrame(0x100, 0, {1});
    const CAN_Message lowerPriority = dataFrame(0x1FFFFFFF, 1, {1});
    waitLongForAcknowledgements();
    EXPECT_EQ(CAN_SetCANSendMessage(&higherPriority), 1);
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, 300ms);  // hundreds of peer frames
    EXPECT_EQ(CAN_SetCANSendMessage(&lowerPriority), 2);
    std::uint8_t code = 0xFF;
    ASSERT_EQ(CAN_GetCANErrorCode(&code), 1);
    EXPECT_EQ(code, 0) << "waiting for the bus is no error";
}

struct PassCase {
    std::size_t events;
    std::chrono::microseconds playedIn;
    std::chrono::microseconds nextPassIn;
};

class PassPaceTest : public testing::TestWithParam<PassCase> {};

// The bus thread's wake-ups follow the load: about 32 events a pass, 4 to 16 ms apart.
TEST_P(PassPaceTest, NextPassComesWhenAboutAPassOfEventsIsDue)
{
    const PassCase& c = GetParam();
    EXPECT_EQ(SimulatedBus::passInterval(c.events, c.playedIn), c.nextPassIn);
}

INSTANTIATE_TEST_SUITE_P(Rates, PassPaceTest,
                         testing::Values(PassCase{32, 4000us, 4000us},     // a full 1 Mbit/s bus
                                         PassCase{8, 4000us, 16000us},     // a quarter of it
                                         PassCase{16, 4000us, 8000us},     // half
                                         PassCase{64, 16000us, 8000us},    // a full bus after a quiet pass
                                         PassCase{1000, 4000us, 4000us},   // never faster than 4 ms
                                         PassCase{1, 100000us, 16000us},   // a lone frame: never slower than 16 ms
                                         PassCase{0, 4000us, 16000us}));   // nothing played

// Counts the hand-overs of received frames and the frames in them.
class HandOverCount final : public TransportListener {
public:
    void framesReceived(std::span<const CanFrame> frames) override
    {
        std::lock_guard lock(mutex_);
        ++handOvers_;
        frames_ += frames.size();
    }
    void framesLost(std::uint64_t) override {}
    void transmitted(TransmitToken) override {}
    void busError(std::uint8_t) override {}
    std::size_t waitForReceiveRoom(std::chrono::steady_clock::time_point) override { return 0; }
    void transmitRefused(TransmitToken) override {}

    std::pair<std::size_t, std::size_t> handOversAndFrames()
    {
        std::lock_guard lock(mutex_);
        return {handOvers_, frames_};
    }

private:
    std::mutex mutex_;
    std::size_t handOvers_ = 0;
    std::size_t frames_ = 0;
};

// A quarter of a 1 Mbit/s bus is about 2,000 frames a second: played every 16 ms they come some
// 32 at a time, where passes every 4 ms would bring 8. A slow machine only makes passes larger.
TEST(SimulatedBusPasses, AQuarterLoadedBusIsHandedOverInPassesOfAboutThirtyTwoFrames)
{
    SimulatedBusOptions options;
    options.loadPercent = 25;
    options.peerBitRate = 1'000'000;
    HandOverCount listener;
    {
        SimulatedBus bus(options, 1, 1'000'000, listener);  // CAN1
        std::this_thread::sleep_for(800ms);
    }
    const auto [handOvers, frames] = listener.handOversAndFrames();
    ASSERT_GT(handOvers, 0u);
    EXPECT_GT(frames, 1000u) << "about 1,600 frames are due in 800 ms";
    EXPECT_GE(frames / handOvers, 20u) << frames << " frames in " << handOvers << " hand-overs";
}

} // namespace
