// The adapter's behaviour on the simulated bus, through the exported functions: mailboxes and
// send results, error codes, the receive FIFO, remote frames, bit-rate mismatch, disconnect
// during a blocked receive, and concurrent use.
#include "tests/adapterlib/support/SimulatedAdapter.h"

#include "adapterlib/device/ReceiveFifo.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Rate codes for CAN_SetCANSpeed. With plain "sim" the peer runs at 250 kbit/s, so the tests pick
// another code to make a mismatch and kCode250k to end it.
constexpr unsigned kCode125k = 10;
constexpr unsigned kCode250k = 12;
constexpr unsigned kCode500k = 14;
constexpr unsigned kCode1M = 15;

class AdapterDeviceTest : public SimulatedAdapter {
protected:
    // A full 1 Mbit/s bus of short frames fills the FIFO within seconds.
    void connectToAFullFastBus()
    {
        // peer=1000 sets the peer to 1 Mbit/s. Its frames arrive once the adapter has been
        // switched to the same rate, which is done after connecting.
        connect("sim:load=100,peer=1000,dlc=3");
        ASSERT_EQ(CAN_SetCANSpeed(kCode1M), 1);
    }

    // Filling the FIFO takes at least 65536 frame times (about 5 s at 1 Mbit/s) and as much CPU
    // time as a busy machine gives the bus thread: the wait is only a guard against a hang.
    static bool eventuallyOnAFullBus(const std::function<bool()>& condition) { return eventually(condition, 90s); }
};

TEST_F(AdapterDeviceTest, AcknowledgedFrameGivesOneAndNoError)
{
    connect("sim");
    waitLongForAcknowledgements();
    const CAN_Message frame = dataFrame(0x7FF, 0, {0x19, 0x20, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
    // Starts at a value that is not the expected one, so a 0 afterwards proves that the call wrote
    // it.
    std::uint8_t code = 0xFF;
    EXPECT_EQ(CAN_GetCANErrorCode(&code), 1);
    EXPECT_EQ(code, 0);
}

TEST_F(AdapterDeviceTest, NoAcknowledgementGivesTwoAndAckError)
{
    connect("sim:peer=off");
    const CAN_Message frame = dataFrame(0x123, 0, {1, 2});
    // 2 means that the frame sits in a mailbox but was not acknowledged within the transmit wait;
    // 1 would mean acknowledged. The error code can follow later, so it is polled for.
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
    EXPECT_EQ(awaitErrorCode(0x30), 0x30);
}

TEST_F(AdapterDeviceTest, ThreeUnacknowledgedFramesFillTheMailboxes)
{
    connect("sim:peer=off");
    const CAN_Message frame = dataFrame(0x123, 0, {1, 2});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
    // The three frames above hold all three mailboxes. 3 means that none was free, and such a call
    // queues nothing, so repeating it gives 3 again.
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 3);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 3);
}

TEST_F(AdapterDeviceTest, FramesWaitingForALowRateBusFillTheMailboxesWhichThenDrainAtItsPace)
{
    // The peer listens at 12.5 kbit/s, the adapter sends at 125 kbit/s: nobody acknowledges, so
    // every frame stays in its mailbox however slowly this test runs.
    connect("sim:peer=12.5");
    ASSERT_EQ(CAN_SetCANSpeed(kCode125k), 1);
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, std::chrono::nanoseconds(0));
    const CAN_Message frame = dataFrame(0x123, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(CAN_SetCANSendMessage(&frame), 2);
    ASSERT_EQ(CAN_SetCANSendMessage(&frame), 3);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 3u);
    // At the peer's 12.5 kbit/s it acknowledges them one by one, about 10 ms each (an 8-byte
    // frame is at least 108 bits); then every mailbox is free again and the error code 0.
    const auto matched = std::chrono::steady_clock::now();
    ASSERT_EQ(CAN_SetCANSpeed(0), 1);
    EXPECT_TRUE(eventually([] { return AdapterDevice::instance().pendingMailboxCount() == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - matched, 3 * 108 * 80us);
    std::uint8_t code = 0xFF;
    ASSERT_EQ(CAN_GetCANErrorCode(&code), 1);
    EXPECT_EQ(code, 0);
}

TEST_F(AdapterDeviceTest, StopTransmitFreesTheMailboxes)
{
    connect("sim:peer=off");
    const CAN_Message frame = dataFrame(0x123, 0, {1, 2});
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(CAN_SetCANSendMessage(&frame), 2);
    ASSERT_EQ(CAN_SetCANSendMessage(&frame), 3);
    EXPECT_EQ(CAN_SetCANStopTransmit(), 1);
    // Three more accepted frames followed by a 3 show that all the mailboxes were freed, not just
    // one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 3);
}

TEST_F(AdapterDeviceTest, StopTransmitAbortsPendingFramesForGood)
{
    connect("sim");
    // At 500 kbit/s the peer cannot take the request, so it stays pending. The abort has to come
    // before the switch back to 250 kbit/s, or the request would go out at the matching rate and
    // be answered.
    ASSERT_EQ(CAN_SetCANSpeed(kCode500k), 1);
    const CAN_Message request = remoteFrame(0x321, 0, 2);
    ASSERT_EQ(CAN_SetCANSendMessage(&request), 2);
    ASSERT_EQ(CAN_SetCANStopTransmit(), 1);
    ASSERT_EQ(CAN_SetCANSpeed(kCode250k), 1);
    // A later request is answered; the aborted one never went out, so its answer never comes first.
    waitLongForAcknowledgements();
    const CAN_Message marker = remoteFrame(0x322, 0, 2);
    ASSERT_EQ(CAN_SetCANSendMessage(&marker), 1);
    // Accepts either ID, so that an answer to the aborted request would be caught here rather than
    // skipped on the way to the marker's.
    const auto answer = receiveFirst([](const CAN_Message& m) { return m.ID == 0x321 || m.ID == 0x322; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ID, 0x322u);
}

TEST_F(AdapterDeviceTest, PendingFrameGoesOutOnceTheBitRateMatches)
{
    connect("sim");
    ASSERT_EQ(CAN_SetCANSpeed(kCode500k), 1);
    const CAN_Message request = remoteFrame(0x321, 0, 2);
    EXPECT_EQ(CAN_SetCANSendMessage(&request), 2);
    EXPECT_EQ(awaitErrorCode(0x30), 0x30);
    ASSERT_EQ(CAN_SetCANSpeed(kCode250k), 1);
    // There is no second send: an answer to 0x321 can only come from the request that was waiting
    // in its mailbox.
    EXPECT_TRUE(receiveWithId(0x321, 0));
}

struct RemoteCase {
    std::uint32_t id;
    std::uint16_t ide;
    std::uint16_t dlc;
};

class RemoteFrames : public SimulatedAdapter, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteFrames, AreAnsweredWithDataOfTheSameIdAndDlc)
{
    connect("sim");
    waitLongForAcknowledgements();
    const auto [id, ide, dlc] = GetParam();
    const CAN_Message request = remoteFrame(id, ide, dlc);
    ASSERT_EQ(CAN_SetCANSendMessage(&request), 1);
    // Matches the format as well as the ID, since 0x123 is a different identifier in standard and
    // extended form; the table asks for both.
    const auto answer = receiveWithId(id, ide);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->RTR, 0);
    EXPECT_EQ(answer->DLC, dlc);
    // Looks at all eight bytes, so those beyond the DLC must be zero too.
    for (std::uint8_t byte : answer->Data)
        EXPECT_EQ(byte, 0) << "nothing heard for this identifier yet";
}

INSTANTIATE_TEST_SUITE_P(Table, RemoteFrames,
                         ::testing::Values(RemoteCase{0x000, 0, 0}, RemoteCase{0x7FF, 0, 8}, RemoteCase{0x123, 0, 3},
                                           RemoteCase{0x123, 1, 3}, RemoteCase{0x1FFFFFFF, 1, 8},
                                           RemoteCase{0x00000001, 1, 1}));

TEST_F(AdapterDeviceTest, RemoteAnswerCarriesTheDataLastHeardForThatId)
{
    connect("sim");
    waitLongForAcknowledgements();
    const CAN_Message first = dataFrame(0x1ABCDE, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    // The shorter frame replaces the first one completely: a request for 4 bytes gets 9, 8, 7 and
    // a zero, not the 4 that the first frame had in that place. The standard frame sent last shows
    // that the answer goes by identifier and not by the latest frame heard.
    const CAN_Message second = dataFrame(0x1ABCDE, 1, {9, 8, 7});
    const CAN_Message otherFormat = dataFrame(0x0DE, 0, {0xEE});
    ASSERT_EQ(CAN_SetCANSendMessage(&first), 1);
    ASSERT_EQ(CAN_SetCANSendMessage(&second), 1);
    ASSERT_EQ(CAN_SetCANSendMessage(&otherFormat), 1);
    const CAN_Message request = remoteFrame(0x1ABCDE, 1, 4);
    ASSERT_EQ(CAN_SetCANSendMessage(&request), 1);
    const auto answer = receiveWithId(0x1ABCDE, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->DLC, 4);
    const std::vector<std::uint8_t> data(answer->Data, answer->Data + 8);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{9, 8, 7, 0, 0, 0, 0, 0}));
}

TEST_F(AdapterDeviceTest, FullFifoDropsAndCountsNewFrames)
{
    connectToAFullFastBus();
    AdapterDevice& device = AdapterDevice::instance();
    ASSERT_TRUE(eventuallyOnAFullBus([&] { return device.receiveOverflowCount() > 0; }));

    // The oldest frames were kept in order; later ones were dropped until the reader made room.
    // (The peer numbers its frames from the start, also those sent before the rates matched.)
    const auto oldest = receiveNext();
    ASSERT_TRUE(oldest);
    const std::uint64_t first = generatedSequenceOf(*oldest);
    for (std::uint64_t expected = first + 1; expected < first + ReceiveFifo::kCapacity; ++expected) {
        const auto message = receiveNext();
        ASSERT_TRUE(message);
        ASSERT_EQ(generatedSequenceOf(*message), expected);
    }
    const auto next = receiveNext();
    ASSERT_TRUE(next);
    const std::uint64_t dropped = generatedSequenceOf(*next) - first - ReceiveFifo::kCapacity;
    EXPECT_GT(dropped, 0u);
    EXPECT_GE(device.receiveOverflowCount(), dropped);
}

TEST_F(AdapterDeviceTest, ClearReceiveFifoDropsQueuedFrames)
{
    connectToAFullFastBus();
    AdapterDevice& device = AdapterDevice::instance();
    ASSERT_TRUE(eventuallyOnAFullBus([&] { return device.receiveFifoSize() == ReceiveFifo::kCapacity; }));
    EXPECT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    const auto next = receiveNext();
    ASSERT_TRUE(next);
    EXPECT_GT(generatedSequenceOf(*next), ReceiveFifo::kCapacity);
}

struct Mismatch {
    unsigned code;
    std::uint8_t errorCode;
};

class BitRateMismatch : public SimulatedAdapter, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(BitRateMismatch, ShowsThePeersTrafficOnlyAsErrors)
{
    connect("sim:load=10");
    ASSERT_EQ(CAN_SetCANSpeed(GetParam().code), 1);
    EXPECT_EQ(awaitErrorCode(GetParam().errorCode), GetParam().errorCode);
    // Frames received before the error was reported are gone; none come after it.
    ASSERT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    // The peer is still sending, yet each receive must run out its wait and return 0, because
    // frames at the wrong rate do not reach the FIFO.
    for (int i = 0; i < 3; ++i) {
        CAN_Message message{};
        EXPECT_EQ(CAN_Receive_Block(&message), 0);
    }
    // At the peer's rate frames arrive again, and a frame received without error clears the code.
    ASSERT_EQ(CAN_SetCANSpeed(kCode250k), 1);
    // 0x555 is the ID of the peer's generated traffic.
    EXPECT_TRUE(receiveWithId(0x555, 0));
    EXPECT_EQ(awaitErrorCode(0), 0);
}

// The peer runs at 250 kbit/s. An adapter set faster (500 kbit/s, 1 Mbit/s) reports 0x10, one set
// slower (125 kbit/s, and code 0 for 12.5 kbit/s) reports 0x20.
INSTANTIATE_TEST_SUITE_P(Table, BitRateMismatch,
                         ::testing::Values(Mismatch{kCode500k, 0x10}, Mismatch{kCode125k, 0x20}, Mismatch{kCode1M, 0x10},
                                           Mismatch{0, 0x20}));

TEST_F(AdapterDeviceTest, DisconnectWakesABlockedReceive)
{
    connect("sim:peer=off");
    AdapterDevice::instance().setWaits(10min, AdapterDevice::kTransmitWait);
    std::atomic<bool> started{false};
    std::atomic<int> result{-1};
    // Needs no atomic: the receiver writes it before it ends, and the test reads it after join.
    std::chrono::steady_clock::time_point returned;
    std::thread receiver([&] {
        CAN_Message message{};
        started = true;
        result = CAN_Receive_Block(&message);
        returned = std::chrono::steady_clock::now();
    });
    while (!started)
        std::this_thread::yield();
    // The flag is set just before the call, so it does not prove that the receive is waiting yet.
    // Should the disconnect still come first, the receive returns 0 at once and the test passes
    // without having tested the wake-up.
    std::this_thread::sleep_for(50ms);  // let it block
    const auto disconnecting = std::chrono::steady_clock::now();
    CAN_Disconnect();
    receiver.join();
    EXPECT_EQ(result, 0);
    // Far below the ten-minute wait: it was woken, not timed out.
    EXPECT_LT(returned - disconnecting, 5s);
}

TEST_F(AdapterDeviceTest, ReceiveWithoutConnectionReturnsAtOnce)
{
    AdapterDevice::instance().setWaits(10min, AdapterDevice::kTransmitWait);
    CAN_Message message{};
    EXPECT_EQ(CAN_Receive_Block(&message), 0);  // would hang for ten minutes if it waited
}

// Three threads receive, send and reconfigure without pause while the main thread disconnects and
// reconnects under them. Results vary with timing, so the checks only limit them to values that
// are possible in some order of the calls.
TEST_F(AdapterDeviceTest, ConcurrentUseStaysConsistent)
{
    busVariable.set("sim:load=50,peer=250");
    ASSERT_EQ(CAN_Connect(kChannelCan1), 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            CAN_Message message{};
            const int result = CAN_Receive_Block(&message);
            EXPECT_TRUE(result == 0 || result == 1);
            if (result == 1) {
                // Only the peer's generated frames and its answers to our requests.
                EXPECT_TRUE(message.ID == 0x555 || message.ID == 0x101) << std::hex << message.ID;
                EXPECT_LE(message.DLC, 8);
            }
        }
    });
    threads.emplace_back([&] {
        const CAN_Message frame = dataFrame(0x100, 0, {1, 2, 3});
        const CAN_Message request = remoteFrame(0x101, 0, 1);
        for (int i = 0; !stop; ++i) {
            // Even rounds send data, odd rounds a remote request. 0 is allowed besides the usual 1
            // to 3, as the adapter may be disconnected at that moment.
            const int result = CAN_SetCANSendMessage(i % 2 == 0 ? &frame : &request);
            EXPECT_TRUE(result >= 0 && result <= 3) << result;
        }
    });
    threads.emplace_back([&] {
        for (std::uint16_t i = 0; !stop; ++i) {
            // The arithmetic keeps each slot valid: numbers 0 to 13 and standard IDs up to 0x7FF,
            // also when i wraps to 0 after 65535. Mask 0x700 compares the top three ID bits, and
            // every third slot is disabled, so the filter goes on changing between accepting and
            // refusing.
            const CAN_Filter filter = filterSlot(i % 14, i & 0x7FF, 0x700, 0, 0, i % 3 == 0 ? 0 : 1);
            CAN_SetCANFilter(&filter);
            // The peer stays at 250 kbit/s, so every other round creates a mismatch; error codes
            // and pending frames therefore occur along with normal traffic.
            CAN_SetCANSpeed(i % 2 == 0 ? kCode250k : kCode500k);
            std::uint8_t code = 0;
            CAN_GetCANErrorCode(&code);
            EXPECT_TRUE(std::set<int>({0, 0x10, 0x20, 0x30}).count(code)) << int(code);
            CAN_SetCANStopTransmit();
            CAN_SetCANClearReceiveFIFO();
            std::this_thread::sleep_for(100us);
        }
    });
    // Twenty rounds of 20 ms connected and 5 ms disconnected take at least half a second, with
    // calls landing on both sides of each change. Every reconnect must succeed, alternating
    // between the two channels.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(20ms);
        CAN_Disconnect();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(CAN_Connect(i % 2 == 0 ? kChannelCan2 : kChannelCan1), 1);
    }
    // Must come before the joins, since the three loops end only on this flag. The adapter is
    // connected again by then, so a receive in progress ends with a frame or when its wait runs
    // out.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    // Still a working adapter afterwards.
    connect("sim");
    waitLongForAcknowledgements();
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

} // namespace
