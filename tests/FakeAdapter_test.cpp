// The fixture itself: a receive blocks until released, Disconnect wakes it.
#include "tests/support/FakeAdapter.h"

#include <gtest/gtest.h>

#include <future>

TEST(FakeAdapter, ReceiveBlocksUntilAFrameIsReleased)
{
    FakeAdapter fake;
    CAN_Message received{};
    auto result = std::async(std::launch::async, [&] { return fake.Api().Receive_Block(&received); });
    // Without this wait the thread might not have entered the receive yet, and the timeout below
    // would prove nothing.
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    CAN_Message frame{};
    frame.ID = 0x123;
    fake.ReleaseFrame(frame);
    EXPECT_EQ(result.get(), 1);
    EXPECT_EQ(received.ID, 0x123u);
}

TEST(FakeAdapter, DisconnectWakesABlockedReceive)
{
    FakeAdapter fake;
    CAN_Message received{};
    // Declared after the fake and the message, so the future's destructor waits for the thread
    // while both still exist.
    auto result = std::async(std::launch::async, [&] { return fake.Api().Receive_Block(&received); });
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    fake.Api().Disconnect();
    // A receive ended by Disconnect gives 0, one with a frame 1.
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(fake.disconnectCalls, 1);
}
