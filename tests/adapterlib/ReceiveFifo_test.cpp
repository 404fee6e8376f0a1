/*
 * Tests a bounded queue of received frames that one thread fills and another empties. Frames get
 * running ids, so a lost, repeated or reordered one shows up when they are popped. The fixture
 * opens the queue before each test, because a closed one accepts nothing. Reads with a zero
 * timeout look only at what is already queued, while the ten-minute waits would stall a test if
 * nothing ended them early.
 */
#include "adapterlib/device/ReceiveFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<CanFrame> numbered(std::uint32_t first, std::size_t count)
{
    std::vector<CanFrame> frames(count);
    for (std::size_t i = 0; i < count; ++i)
        frames[i].id = first + static_cast<std::uint32_t>(i);
    return frames;
}

class ReceiveFifoTest : public ::testing::Test {
protected:
    void SetUp() override { fifo.open(); }
    ReceiveFifo fifo;
};

TEST_F(ReceiveFifoTest, KeepsTheOldestFramesAndCountsTheRest)
{
    fifo.push(numbered(0, ReceiveFifo::kCapacity - 1));
    // One slot is left, so id 5000 goes in and 5001 to 5006 count as overflow: a batch that does
    // not fit is taken in part, not refused whole.
    fifo.push(numbered(5000, 7));
    EXPECT_EQ(fifo.size(), ReceiveFifo::kCapacity);
    EXPECT_EQ(fifo.overflowCount(), 6u);
    CanFrame frame;
    for (std::uint32_t i = 0; i < ReceiveFifo::kCapacity - 1; ++i) {
        ASSERT_TRUE(fifo.pop(frame, 0s));
        ASSERT_EQ(frame.id, i);
    }
    ASSERT_TRUE(fifo.pop(frame, 0s));
    EXPECT_EQ(frame.id, 5000u);
    EXPECT_FALSE(fifo.pop(frame, 0s));
}

TEST_F(ReceiveFifoTest, WrapsAroundTheRing)
{
    CanFrame frame;
    for (std::uint32_t round = 0; round < 5; ++round) {
        // Each round is drained before the next, so 700 frames must fit at once; the ring wraps
        // only if the 3,500 frames in all exceed kCapacity.
        fifo.push(numbered(round * 1000, 700));
        for (std::uint32_t i = 0; i < 700; ++i) {
            ASSERT_TRUE(fifo.pop(frame, 0s));
            ASSERT_EQ(frame.id, round * 1000 + i);
        }
    }
    EXPECT_EQ(fifo.overflowCount(), 0u);
}

TEST_F(ReceiveFifoTest, ClearDropsQueuedFramesOnly)
{
    fifo.push(numbered(0, 10));
    fifo.clear(1000);
    EXPECT_EQ(fifo.size(), 0u);
    fifo.push(numbered(42, 1));
    CanFrame frame;
    ASSERT_TRUE(fifo.pop(frame, 0s));
    EXPECT_EQ(frame.id, 42u);
}

// Frames still on their way when the FIFO is cleared (e.g. in a socket) carry their receive time:
// those received before the clear are dropped without counting, later ones and unstamped ones stay.
TEST_F(ReceiveFifoTest, ClearAlsoDropsFramesPushedLaterThatWereReceivedBefore)
{
    std::vector<CanFrame> frames = numbered(0, 5);
    // With the cut-off at 1000, ids 0 and 4 go; id 1, stamped exactly 1000, stays. If the second
    // clear lowered the cut-off to 700, id 0 (999) would stay too.
    const std::int64_t stamps[] = {999, 1000, 0, 1001, 500};
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].receivedAtNs = stamps[i];
    fifo.clear(1000);
    fifo.clear(700);  // an earlier time never brings dropped frames back
    fifo.push(frames);
    std::vector<std::uint32_t> kept;
    CanFrame frame;
    while (fifo.pop(frame, 0s))
        kept.push_back(frame.id);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(fifo.overflowCount(), 0u);

    fifo.open();  // a new connection forgets the clear
    fifo.push(frames);
    EXPECT_EQ(fifo.size(), frames.size());
}

TEST_F(ReceiveFifoTest, LostFramesAddToTheOverflowCount)
{
    fifo.push(numbered(0, ReceiveFifo::kCapacity + 2));
    fifo.countLost(5);
    EXPECT_EQ(fifo.overflowCount(), 7u);
    fifo.open();
    EXPECT_EQ(fifo.overflowCount(), 0u);
}

TEST_F(ReceiveFifoTest, ClosedFifoTakesAndGivesNothingUntilReopened)
{
    // One frame too many leaves the queue full with an overflow of 1, so the zeros after reopening
    // show that both were reset.
    fifo.push(numbered(0, 1ull + ReceiveFifo::kCapacity));
    fifo.close();
    fifo.push(numbered(0, 3));
    CanFrame frame;
    EXPECT_FALSE(fifo.pop(frame, 10min));  // returns at once
    EXPECT_EQ(fifo.waitForRoom(Clock::now() + 10min), 0u);
    fifo.open();
    EXPECT_EQ(fifo.size(), 0u);
    EXPECT_EQ(fifo.overflowCount(), 0u);
}

TEST_F(ReceiveFifoTest, CloseWakesAWaitingReader)
{
    std::atomic<int> result{-1};
    std::thread reader([&] {
        CanFrame frame;
        result = fifo.pop(frame, 10min) ? 1 : 0;
    });
    std::this_thread::sleep_for(20ms);
    fifo.close();
    reader.join();  // hangs for ten minutes if close does not wake it
    EXPECT_EQ(result, 0);
}

TEST_F(ReceiveFifoTest, ReaderWakesForAFrame)
{
    std::atomic<std::uint32_t> id{0};
    std::thread reader([&] {
        CanFrame frame;
        if (fifo.pop(frame, 10min))
            id = frame.id;
    });
    // The sleep only makes a real wait likely: a reader that comes late finds the frame already
    // queued and the test still passes.
    std::this_thread::sleep_for(20ms);
    fifo.push(numbered(77, 1));
    reader.join();
    EXPECT_EQ(id, 77u);
}

TEST_F(ReceiveFifoTest, RoomIsGivenOnceHalfIsFree)
{
    EXPECT_EQ(fifo.waitForRoom(Clock::now()), ReceiveFifo::kCapacity);
    // Leaves kCapacity / 2 - 1 slots free, one short of the threshold; the single pop below
    // reaches it and releases the producer.
    fifo.push(numbered(0, ReceiveFifo::kCapacity / 2 + 1));
    EXPECT_EQ(fifo.waitForRoom(Clock::now()), 0u);  // more than half full: times out

    std::atomic<std::size_t> room{0};
    std::thread producer([&] { room = fifo.waitForRoom(Clock::now() + 10min); });
    std::this_thread::sleep_for(20ms);
    CanFrame frame;
    ASSERT_TRUE(fifo.pop(frame, 0s));
    producer.join();
    EXPECT_EQ(room, ReceiveFifo::kCapacity / 2);
}

} // namespace
