// The simulated bus through the exported functions: the heartbeat per channel, generated traffic
// with sequence numbers in load and flood modes, arbitration on a full bus, and the passes' pace.
#include "tests/adapterlib/support/SimulatedAdapter.h"

#include "adapterlib/sim/SimulatedBus.h"
#include "adapterlib/device/TransportListener.h"
#include "adapterlib/sim/SimulatedPeer.h"

#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SimulatedBusTest : public SimulatedAdapter {};

TEST_F(SimulatedBusTest, EachChannelHasItsOwnHeartbeatCountingFromOne)
{
    // The second pass expects the count to start at 1 again, so the first channel's heartbeats
    // must not carry over into the new connection.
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
    // Running past 255 brings in the second data byte: frame 256 must carry 0, 1, 0, 0.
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
    // The loop would already stop at the first missing number. This check adds that the device did
    // not count a loss either.
    EXPECT_EQ(AdapterDevice::instance().receiveOverflowCount(), 0u);
}

TEST_F(SimulatedBusTest, ShortGeneratedFramesCarryTheLowBytesOfTheSequence)
{
    connect("sim:flood,dlc=1");
    for (std::uint64_t sequence = 1; sequence <= 600; ++sequence) {
        const auto message = receiveNext();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->DLC, 1);
        // One byte holds only the sequence modulo 256, so frame 256 carries 0 and frame 257
        // carries 1. 600 frames pass that wrap twice.
        ASSERT_EQ(message->Data[0], sequence % 256);
    }
}

// Frames that ended on the wire before the click but wait for their pass come after it: the clear
// drops them by their receive time.
TEST_F(SimulatedBusTest, ClearReceiveFifoAlsoDropsTheFramesOfAPassNotYetHandedOver)
{
    connect("sim:load=25");  // about 500 frames a second, played every 16 ms
    ASSERT_TRUE(receiveNext());
    std::this_thread::sleep_for(8ms);  // into the next pass's frames
    const std::int64_t clearedAt = CanFrame::realtimeNowNs();
    ASSERT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    const auto until = std::chrono::steady_clock::now() + 100ms;
    int frames = 0;
    CanFrame frame;
    while (std::chrono::steady_clock::now() < until) {
        if (!AdapterDevice::instance().receive(frame))
            continue;
        ++frames;
        ASSERT_GE(frame.receivedAtNs, clearedAt) << "frame " << frames << " ended before the clear";
    }
    EXPECT_GT(frames, 0);
}

TEST_F(SimulatedBusTest, OnAFullBusTheLowerIdentifierWinsArbitration)
{
    connect("sim:load=100");
    // The peer's frames (standard 0x555) occupy the bus back to back.
    const CAN_Message higherPriority = dataFrame(0x100, 0, {1});
    // Arbitration compares the leading 11 bits first. Here they are 0x7FF, which loses to the
    // peer's 0x555, while 0x100 above wins. With no gap between the peer's frames, this one cannot
    // get out before the wait ends, hence the result 2.
    const CAN_Message lowerPriority = dataFrame(0x1FFFFFFF, 1, {1});
    waitLongForAcknowledgements();
    EXPECT_EQ(CAN_SetCANSendMessage(&higherPriority), 1);
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, 300ms);  // hundreds of peer frames
    EXPECT_EQ(CAN_SetCANSendMessage(&lowerPriority), 2);
    // Preset to a value other than the expected 0, so the check shows that the call really wrote
    // the code.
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

// Records each hand-over of received frames: when it came (wall clock) and the frames' stamps.
class HandOvers final : public TransportListener {
public:
    struct HandOver {
        std::int64_t atNs;
        std::vector<std::int64_t> receivedAtNs;
    };

    void framesReceived(std::span<const CanFrame> frames) override
    {
        HandOver handOver{CanFrame::realtimeNowNs(), {}};
        for (const CanFrame& frame : frames)
            handOver.receivedAtNs.push_back(frame.receivedAtNs);
        std::lock_guard lock(mutex_);
        handOvers_.push_back(std::move(handOver));
    }
    void framesLost(std::uint64_t) override {}
    void transmitted(TransmitToken) override {}
    void busError(std::uint8_t) override {}
    std::size_t waitForReceiveRoom(std::chrono::steady_clock::time_point) override { return 0; }
    void transmitRefused(TransmitToken) override {}

    std::vector<HandOver> taken()
    {
        std::lock_guard lock(mutex_);
        return handOvers_;
    }

private:
    std::mutex mutex_;
    std::vector<HandOver> handOvers_;
};

// 800 ms of a quarter of a 1 Mbit/s bus: about 2,000 frames a second, played every 16 ms.
std::vector<HandOvers::HandOver> quarterLoadedBusFor800ms()
{
    SimulatedBusOptions options;
    options.loadPercent = 25;
    options.peerBitRate = 1'000'000;
    HandOvers listener;
    {
        SimulatedBus bus(options, 1, 1'000'000, listener);  // CAN1
        std::this_thread::sleep_for(800ms);
    }
    return listener.taken();
}

// Played every 16 ms the frames come some 32 at a time, one wake-up of the receiving thread each;
// passes every 4 ms would bring 8. A slow machine only makes passes larger.
TEST(SimulatedBusPasses, AQuarterLoadedBusIsHandedOverAboutThirtyTwoFramesAtATime)
{
    const auto handOvers = quarterLoadedBusFor800ms();
    std::size_t frames = 0;
    for (const auto& handOver : handOvers)
        frames += handOver.receivedAtNs.size();
    ASSERT_FALSE(handOvers.empty());
    EXPECT_GT(frames, 1000u) << "about 1,600 frames are due in 800 ms";
    EXPECT_GE(frames / handOvers.size(), 20u) << frames << " frames in " << handOvers.size() << " hand-overs";
}

// Each frame carries when it ended on the wire, not when its pass handed it over: Clear receive
// FIFO drops by that time the frames received before it that are still to be handed over.
TEST(SimulatedBusPasses, EachFrameCarriesTheTimeItEndedOnTheWire)
{
    const auto handOvers = quarterLoadedBusFor800ms();
    ASSERT_FALSE(handOvers.empty());
    std::int64_t previous = 0;
    for (const auto& handOver : handOvers) {
        for (const std::int64_t receivedAt : handOver.receivedAtNs) {
            ASSERT_NE(receivedAt, 0);
            ASSERT_LE(receivedAt, handOver.atNs) << "stamped after it was handed over";
            // An 8-byte frame takes over 100 us at 1 Mbit/s: a pass's frames are not stamped alike.
            if (previous != 0) {
                ASSERT_GE(receivedAt - previous, 100'000) << "frames closer than a frame's length";
            }
            previous = receivedAt;
        }
    }
}

} // namespace
