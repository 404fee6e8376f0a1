/*
 * Drives the simulated bus partner on made-up time, so nothing sleeps and the expected moments are
 * exact. nextFrame offers the frame due next, with its source and the moment it is ready. The test
 * then plays the bus by giving sent the frame's start and end, from which the peer works out what
 * follows. Frames from the other side go in through heard, and a remote one calls up an answer.
 */
#include "adapterlib/sim/SimulatedPeer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = SimulatedPeer::Clock;

const Clock::time_point t0{};

SimulatedBusOptions withLoad(unsigned percent)
{
    SimulatedBusOptions options;
    options.loadPercent = percent;
    options.generatedDlc = 2;
    return options;
}

TEST(SimulatedPeer, HeartbeatOncePerSecondWithACounter)
{
    SimulatedPeer peer(SimulatedBusOptions{}, 2, t0);
    for (std::uint32_t counter = 1; counter <= 3; ++counter) {
        const auto next = peer.nextFrame();
        ASSERT_TRUE(next);
        // The beat stays on whole seconds from t0: the 500 us each frame spends on the bus do not
        // push the next one back.
        EXPECT_EQ(next->ready, t0 + counter * 1s);
        EXPECT_EQ(next->frame.id, 0x12345602u);
        EXPECT_TRUE(next->frame.extended);
        EXPECT_EQ(next->frame.dlc, 4);
        EXPECT_EQ(next->frame.data[0], counter);
        peer.sent(next->source, next->ready, next->ready + 500us);
    }
}

TEST(SimulatedPeer, LoadSpacesFramesToFillItsShareOfTheBus)
{
    SimulatedPeer peer(withLoad(25), 1, t0);
    auto next = peer.nextFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->ready, t0);
    EXPECT_EQ(next->frame.id, SimulatedPeer::kGeneratedId);
    EXPECT_FALSE(next->frame.extended);
    peer.sent(next->source, t0, t0 + 100us);  // 100 us on the bus at 25% load: next one 400 us later
    next = peer.nextFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->ready, t0 + 400us);
    EXPECT_EQ(next->frame.data[0], 2);
}

TEST(SimulatedPeer, FullLoadSendsBackToBackAndNoHeartbeat)
{
    SimulatedPeer peer(withLoad(100), 1, t0);
    for (int i = 0; i < 3000; ++i) {  // three seconds of frames
        const auto next = peer.nextFrame();
        ASSERT_TRUE(next);
        ASSERT_EQ(next->source, SimulatedPeer::Source::Load);
        peer.sent(next->source, next->ready, next->ready + 1ms);
        // At 100% there is no gap, so the next frame is ready the moment this one ends. The
        // heartbeats otherwise due at 1 s and 2 s must not turn up in between.
        ASSERT_EQ(peer.nextFrame()->ready, next->ready + 1ms);
    }
}

TEST(SimulatedPeer, FloodModeSchedulesNothingOnTheBus)
{
    SimulatedBusOptions options;
    options.flood = true;
    SimulatedPeer peer(options, 1, t0);
    EXPECT_FALSE(peer.nextFrame());
}

TEST(SimulatedPeer, AnswersRemoteFramesBeforeItsOwnTraffic)
{
    SimulatedPeer peer(withLoad(100), 1, t0);
    CanFrame request;
    request.id = 0x10;
    request.remote = true;
    request.dlc = 3;
    // A load frame is due at t0 as well, so the answer wins the tie; reporting it as sent retires
    // it and lets the load through.
    peer.heard(request, t0);
    const auto next = peer.nextFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->source, SimulatedPeer::Source::Answer);
    EXPECT_EQ(next->frame.id, 0x10u);
    EXPECT_FALSE(next->frame.remote);
    EXPECT_EQ(next->frame.dlc, 3);
    peer.sent(next->source, t0, t0 + 100us);
    EXPECT_EQ(peer.nextFrame()->source, SimulatedPeer::Source::Load);
}

TEST(SimulatedPeer, RemembersOnlyTheBytesThatWereSent)
{
    SimulatedPeer peer(SimulatedBusOptions{}, 1, t0);
    CanFrame data;
    data.id = 0x10;
    data.dlc = 2;
    data.data = {1, 2, 3, 4, 5, 6, 7, 8};
    peer.heard(data, t0);
    // The copy keeps all eight data bytes, so the zeros in the answer also show that a remote
    // frame's own bytes are not remembered.
    CanFrame request = data;
    request.remote = true;
    request.dlc = 8;
    peer.heard(request, t0);
    const auto answer = peer.nextFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->frame.data, (std::array<std::uint8_t, 8>{1, 2, 0, 0, 0, 0, 0, 0}));
}

struct SequenceCase {
    std::uint64_t sequence;
    std::uint8_t dlc;
    std::array<std::uint8_t, 8> data;
};

class GeneratedFrames : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(GeneratedFrames, CarryTheSequenceLittleEndianInTheirDlcBytes)
{
    const CanFrame frame = SimulatedPeer::generatedFrame(GetParam().sequence, GetParam().dlc);
    EXPECT_EQ(frame.dlc, GetParam().dlc);
    EXPECT_EQ(frame.data, GetParam().data);
}

// 0x0102030405 fills five bytes: DLC 4 cuts off its top byte, the 1. All eight array bytes are
// compared, so those past the DLC must be zero.
INSTANTIATE_TEST_SUITE_P(Table, GeneratedFrames,
                         ::testing::Values(SequenceCase{1, 8, {1, 0, 0, 0, 0, 0, 0, 0}},
                                           SequenceCase{0x0102030405, 8, {5, 4, 3, 2, 1, 0, 0, 0}},
                                           SequenceCase{0x0102030405, 4, {5, 4, 3, 2, 0, 0, 0, 0}},
                                           SequenceCase{0x1234, 1, {0x34, 0, 0, 0, 0, 0, 0, 0}},
                                           SequenceCase{0x1234, 0, {0, 0, 0, 0, 0, 0, 0, 0}}));

} // namespace
