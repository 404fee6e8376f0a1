// The SocketCAN transport. The selection and the refusals run anywhere; the rest needs real CAN
// interfaces named by QDM2600_BEX_CAN_TEST_SOCKETCAN (see SocketCanPeer.h and the contract
// suite's header) and skips without them, with can-utils as the independent peer.
#include "adapterlib/socketcan/ReceiveBuffer.h"
#include "adapterlib/socketcan/SocketCanTransport.h"
#include "tests/adapterlib/support/ParamName.h"
#include "tests/adapterlib/support/SimulatedAdapter.h"
#include "tests/adapterlib/support/NetAdmin.h"
#include "tests/adapterlib/support/SocketCanPeer.h"

#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// --- the value's options --------------------------------------------------------------------------

struct Selection {
    const char* name;
    // The interface list alone, without the "socketcan:" that stands before it in the bus
    // variable.
    const char* options;
    // nullopt for a channel that has no interface, which connect later refuses by name.
    std::optional<std::string> can1;
    std::optional<std::string> can2;
};

class SocketCanSelection : public ::testing::TestWithParam<Selection> {};

// The options must first pass check(), where an empty string means accepted; only then is each
// channel's interface looked up.
TEST_P(SocketCanSelection, NamesTheInterfaceOfEachChannel)
{
    EXPECT_EQ(SocketCanTransport::check(GetParam().options), "");
    EXPECT_EQ(SocketCanTransport::interfaceFor(GetParam().options, 1), GetParam().can1);
    EXPECT_EQ(SocketCanTransport::interfaceFor(GetParam().options, 2), GetParam().can2);
}

// Wholly empty options select the defaults for both channels, but once anything is given a blank
// side means none: ",slcan0" leaves CAN1 without an interface instead of falling back to can0.
// Fifteen bytes is the longest name Linux allows, as its 16-byte field includes the terminator.
INSTANTIATE_TEST_SUITE_P(Table, SocketCanSelection,
                         ::testing::Values(Selection{"Defaults", "", "can0", "can1"},
                                           Selection{"Both", "vcan0,vcan1", "vcan0", "vcan1"},
                                           Selection{"OnlyCan1", "can0", "can0", std::nullopt},
                                           Selection{"OnlyCan2", ",slcan0", std::nullopt, "slcan0"},
                                           Selection{"TrailingComma", "can0,", "can0", std::nullopt},
                                           Selection{"SameForBoth", "vcan0,vcan0", "vcan0", "vcan0"},
                                           Selection{"FifteenBytes", "abcdefghijklmno", "abcdefghijklmno", std::nullopt}),
                         ParamName());

class SocketCanRefusedOptions : public ::testing::TestWithParam<const char*> {};

// The reason ends up in a message of one line, so a newline within it would break that promise.
TEST_P(SocketCanRefusedOptions, GiveAOneLineReason)
{
    const std::string why = SocketCanTransport::check(GetParam());
    EXPECT_NE(why, "");
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

// These break either the list form (three entries, or two commas) or the kernel's rules for
// interface names: sixteen bytes, "." and "..", a slash, a colon or white space. The last two rows
// have a good first name, so the second has to be checked as well.
INSTANTIATE_TEST_SUITE_P(Table, SocketCanRefusedOptions,
                         ::testing::Values("a,b,c", ",,", "abcdefghijklmnop", ".", "..", "can/0", "can 0", "can0:1",
                                           "can0,can\t1", "vcan0,../x"));

// --- connect refusals: one line on stderr that says what is wrong and what fixes it ---------------

struct Refusal {
    const char* name;
    // The whole value of the bus variable, prefix included.
    const char* bus;
    int channel;
    // A part of the line that must appear, not the full text.
    const char* says;
};

class SocketCanRefusals : public SimulatedAdapter, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SocketCanRefusals, ConnectGivesZeroAndOneLine)
{
    // Set before CAN_Connect, which has to see this row's bus.
    busVariable.set(GetParam().bus);
    ::testing::internal::CaptureStderr();
    const int result = CAN_Connect(GetParam().channel);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(printed.find(GetParam().says), std::string::npos) << printed;
    // The first newline must be the last character. Empty output would pass here too, because npos
    // equals size() - 1 when the size is 0; the search for the row's text just before rules that
    // out.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
    std::uint8_t version = 0;
    // A call that needs a connection is the probe: it gives 0 when the refused connect left none
    // behind.
    EXPECT_EQ(CAN_ReadFWVersion(&version), 0) << "not connected";
}

// Loopback serves as an interface that exists but is not CAN, so these rows need no CAN hardware
// or vcan. The row with an escape character requires it to be printed as the text \x1b, so that a
// name cannot control the terminal.
INSTANTIATE_TEST_SUITE_P(
    Table, SocketCanRefusals,
    ::testing::Values(Refusal{"Missing", "socketcan:nosuchcan7", kChannelCan1, "ip link add dev nosuchcan7 type vcan && ip link set nosuchcan7 up"},
                      Refusal{"MissingNameShownEscaped", "socketcan:\x1b[31m", kChannelCan1, "interface \\x1b[31m does not exist"},
                      Refusal{"MissingOnCan2", "socketcan:lo,nosuchcan8", kChannelCan2, "CAN2 interface nosuchcan8 does not exist"},
                      Refusal{"NotCan", "socketcan:lo", kChannelCan1, "CAN1 interface lo is not a CAN interface"},
                      Refusal{"NoneForCan2", "socketcan:lo", kChannelCan2, "no interface named for CAN2"},
                      Refusal{"NoneForCan1", "socketcan:,lo", kChannelCan1, "no interface named for CAN1"},
                      Refusal{"TooMany", "socketcan:a,b,c", kChannelCan1, "QDM2600_BEX_CAN_BUS=\"socketcan:a,b,c\""}),
    ParamName());

// --- on real interfaces ----------------------------------------------------------------------------

class SocketCanTest : public SimulatedAdapter {
protected:
    // found() fills in both names and the controllers flag. Without interfaces the skip here keeps
    // the test body from running, so bodies can take the names as given.
    void SetUp() override
    {
        if (!SocketCanPeer::found(if1, if2, controllers))
            GTEST_SKIP() << SocketCanPeer::skipReason();
    }
    // Names both interfaces whatever the channel, so a test picks its side with the channel alone:
    // if1 for CAN1, if2 for CAN2.
    void connectBoth(int channel = kChannelCan1) { connect(("socketcan:" + if1 + "," + if2).c_str(), channel); }
    std::string linkDetails(const std::string& interface) const
    {
        // Error output is merged in, so a failing ip command explains itself in the assertion
        // message.
        return SocketCanPeer::run("ip -details link show " + interface + " 2>&1").first;
    }
    static bool isUp(const std::string& details)
    {
        // Looks in the flag list, such as <NOARP,UP,LOWER_UP>. The comma or bracket before UP
        // keeps LOWER_UP from counting, since that flag describes the carrier and not the
        // administrative state.
        return details.find(",UP") != std::string::npos || details.find("<UP") != std::string::npos;
    }

    std::string if1;
    std::string if2;
    bool controllers = false;  // two emulated or real controllers on one bus, not vcan
};

// qemu's emulated SJA1000 mishandles a received remote frame with a DLC: the receiving
// controller's later frames come one behind. Such frames go only over vcan.
bool emulatorSafe(const CAN_Message& message, bool controllers)
{
    // On vcan everything passes. On controllers a remote frame with DLC 3 is held back, while one
    // with DLC 0 may go.
    return !controllers || message.RTR == 0 || message.DLC == 0;
}

// Compares what an independent program saw on the bus with what was sent, as text and in order, so
// a lost, doubled or swapped frame fails as surely as a wrong byte.
TEST_F(SocketCanTest, SentFramesAppearInCandumpAsSent)
{
    connectBoth();
    waitLongForAcknowledgements();
    // Extended ids with small values are included because only the frame format, not the number,
    // tells them from standard ones.
    std::vector<CAN_Message> frames = {
        dataFrame(0x7FF, 0, {0x19, 0x20, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}),
        dataFrame(0x1ABCDE12, 1, {0x01, 0xFE, 0x80}),
        dataFrame(0x000, 0, {}),
        dataFrame(0x00000001, 1, {}),
        remoteFrame(0x123, 0, 0),
        remoteFrame(0x123, 0, 8),
        remoteFrame(0x1FFFFFFF, 1, 3),
    };
    // Filtered before candump is given its count; otherwise it would wait for frames that are
    // never sent.
    std::erase_if(frames, [&](const CAN_Message& m) { return !emulatorSafe(m, controllers); });
    // Started before the first send, as candump sees only frames that pass while it is listening.
    // It runs alongside and its output is collected below.
    auto dump = SocketCanPeer::candump(if1, static_cast<int>(frames.size()));
    for (const CAN_Message& frame : frames)
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1) << SocketCanPeer::canUtilsText(frame);
    std::istringstream lines(dump.get());
    std::vector<std::string> seen;
    // Each line is read as three words: time stamp, interface and frame. The loop ends when a line
    // no longer supplies all three.
    for (std::string stamp, interface, text; lines >> stamp >> interface >> text;) {
        EXPECT_EQ(interface, if1);
        seen.push_back(text);
    }
    std::vector<std::string> expected;
    for (const CAN_Message& frame : frames)
        expected.push_back(SocketCanPeer::canUtilsText(frame));
    EXPECT_EQ(seen, expected);
}

struct PeerFrame {
    const char* name;
    CAN_Message message;
};

class SocketCanReceive : public SocketCanTest, public ::testing::WithParamInterface<PeerFrame> {};

// The reverse direction: another program writes the frame and the adapter's receive call must
// return the same fields.
TEST_P(SocketCanReceive, CansendFramesArriveAsSent)
{
    const CAN_Message sent = GetParam().message;
    if (!emulatorSafe(sent, controllers))
        GTEST_SKIP() << "a remote frame with a DLC upsets the emulated SJA1000's receive FIFO; tested on vcan";
    // Connected before cansend runs, because a CAN socket gets only the frames that arrive after
    // it is opened.
    connectBoth();
    // From the other controller on the bus, or from another program on the same vcan.
    ASSERT_EQ(SocketCanPeer::cansend(controllers ? if2 : if1, SocketCanPeer::canUtilsText(sent)), 0);
    const auto received = receiveNext();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->ID, sent.ID);
    EXPECT_EQ(received->IDE, sent.IDE);
    EXPECT_EQ(received->RTR, sent.RTR);
    EXPECT_EQ(received->DLC, sent.DLC);
    // A remote frame has a DLC but carries no data, so its bytes are not compared.
    for (int i = 0; i < sent.DLC && sent.RTR == 0; ++i)
        EXPECT_EQ(received->Data[i], sent.Data[i]) << "byte " << i;
    EXPECT_EQ(received->gap, 0);
}

// Id 0x123 appears as a standard and as an extended frame, so a receiver that guessed the format
// from the size of the id would fail.
INSTANTIATE_TEST_SUITE_P(Table, SocketCanReceive,
                         ::testing::Values(PeerFrame{"StandardEight", dataFrame(0x123, 0, {1, 2, 3, 4, 5, 6, 7, 0xFF})},
                                           PeerFrame{"ExtendedThree", dataFrame(0x1F334455, 1, {0x11, 0x22, 0x33})},
                                           PeerFrame{"StandardEmpty", dataFrame(0x5AA, 0, {})},
                                           PeerFrame{"ExtendedLowId", dataFrame(0x00000123, 1, {0xAB})},
                                           PeerFrame{"RemoteStandard", remoteFrame(0x321, 0, 0)},
                                           PeerFrame{"RemoteExtendedDlc3", remoteFrame(0x00000123, 1, 3)}),
                         ParamName());

// --- error frames, injected with cansend on a virtual bus ----------------------------------------

struct Injected {
    const char* name;
    const char* frame;  // cansend text of the error frame
    std::uint8_t code;
};

class SocketCanErrorFrames : public SocketCanTest, public ::testing::WithParamInterface<Injected> {};

// Takes the whole path from the socket to CAN_GetCANErrorCode, whereas the mapping table test
// calls the mapping functions directly.
TEST_P(SocketCanErrorFrames, SetTheErrorCode)
{
    if (controllers)
        GTEST_SKIP() << "error frames are injected on vcan only: a controller would send them as data frames";
    connectBoth();
    ASSERT_EQ(SocketCanPeer::cansend(if1, GetParam().frame), 0);
    EXPECT_EQ(awaitErrorCode(GetParam().code), GetParam().code) << GetParam().frame;
}

// The text is the id, then eight data bytes in hex. In 20000088#0000001900000000 the type byte
// (third) is 0 and the location byte (fourth) is 0x19, the acknowledgement slot, so the code is
// 0x30.
INSTANTIATE_TEST_SUITE_P(Table, SocketCanErrorFrames,
                         ::testing::Values(Injected{"Ack", "20000020#0000000000000000", 0x30},
                                           Injected{"Stuff", "20000088#0000040000000000", 0x10},
                                           Injected{"Form", "20000088#0000020000000000", 0x20},
                                           Injected{"BitRecessive", "20000088#0000100000000000", 0x40},
                                           Injected{"BitDominant", "20000088#0000080000000000", 0x50},
                                           Injected{"AckSlot", "20000088#0000001900000000", 0x30},
                                           Injected{"AckDelimiter", "20000088#0000001B00000000", 0x30},
                                           Injected{"CrcSequence", "20000088#0000000800000000", 0x60},
                                           Injected{"CrcDelimiter", "20000088#0000001800000000", 0x60}),
                         ParamName());

// The code is first set to 0x10, because "left as it was" could not be told from "cleared" if it
// started at 0.
TEST_F(SocketCanTest, StateAndBusOffFramesLeaveTheCodeAndAGoodFrameClearsIt)
{
    if (controllers)
        GTEST_SKIP() << "error frames are injected on vcan only";
    connectBoth();
    ASSERT_EQ(SocketCanPeer::cansend(if1, "20000088#0000040000000000"), 0);
    ASSERT_EQ(awaitErrorCode(0x10), 0x10);
    // Bus-off, error-passive, restarted, and last a bus error with neither type nor location: none
    // of them maps to a register value.
    for (const char* frame : {"20000040#0000000000000000", "20000004#0010000000000000", "20000100#0000000000000000",
                              "20000088#0000000000000000"})
        ASSERT_EQ(SocketCanPeer::cansend(if1, frame), 0);
    // There is no event to wait for when nothing should change, hence a fixed pause before the
    // code is read.
    std::this_thread::sleep_for(300ms);  // the reader handles them in order within this
    std::uint8_t code = 0;
    ASSERT_EQ(CAN_GetCANErrorCode(&code), 1);
    EXPECT_EQ(code, 0x10);
    // An ordinary data frame shows that the bus works again, which must bring the code back to 0.
    ASSERT_EQ(SocketCanPeer::cansend(if1, "123#11"), 0);
    EXPECT_EQ(awaitErrorCode(0), 0);
}

// --- a cangen burst ---------------------------------------------------------------------------------

TEST_F(SocketCanTest, CangenBurstIsReceivedWithoutGapOrEveryLossCounted)
{
    if (controllers)
        GTEST_SKIP() << "on vcan only: the emulated bus has no bit timing, so cangen at full speed overruns the "
                        "receiving controller's FIFO, and a controller reports overruns without their count";
    const std::uint64_t count = 100'000;
    connectBoth();
    AdapterDevice& device = AdapterDevice::instance();
    // The device is one shared instance whose count may hold earlier losses, so only the
    // difference from here on belongs to this burst.
    const std::uint64_t lostBefore = device.receiveOverflowCount();
    const std::string sender = if1;
    // The burst runs on another thread because this one must empty the receive queue meanwhile.
    auto burst = std::async(std::launch::async, [&] {
        // No pause between frames, fixed id 555, eight data bytes holding a counter that goes up
        // by one per frame. That counter is what later identifies each frame.
        const auto result = SocketCanPeer::run("cangen " + sender + " -g 0 -I 555 -L 8 -D i -n " + std::to_string(count) + " 2>&1");
        // A last frame carries the socket's drop count of the burst's tail.
        SocketCanPeer::cansend(sender, "7FF#");
        return result;
    });
    std::vector<std::uint64_t> sequences;
    // Reserved up front so that growing the vector does not slow the receiving loop and cause
    // losses of its own.
    sequences.reserve(count);
    const auto deadline = std::chrono::steady_clock::now() + 10min;  // a hang guard only
    // Receives the burst's frames until the marker; false when the hang guard ran out.
    const auto receiveUntil = [&](std::uint32_t markerId) {
        for (;;) {
            CAN_Message message{};
            if (CAN_Receive_Block(&message) != 1) {
                // A receive that returns without a frame is not the end of the burst; it is
                // retried until the hang guard expires.
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                continue;
            }
            if (message.ID == markerId)
                return true;
            // Frames with any other id are ignored, so only the burst's own numbers are collected.
            if (message.ID == 0x555)
                sequences.push_back(generatedSequenceOf(message));
        }
    };
    ASSERT_TRUE(receiveUntil(0x7FF));
    // Waits for the sending thread, so the second marker is written after everything that thread
    // sent.
    const auto [output, status] = burst.get();
    // Frames the marker overtook (see below) come after it; a second marker brings their drop count.
    ASSERT_EQ(SocketCanPeer::cansend(sender, "7FE#"), 0);
    ASSERT_TRUE(receiveUntil(0x7FE));
    EXPECT_EQ(status, 0) << output;
    // Read only after the second marker has arrived, as the drop count of the tail may come with
    // it.
    const std::uint64_t counted = device.receiveOverflowCount() - lostBefore;
    // On a multi-core machine vcan may hand frames to the socket out of order (one backlog per
    // core), so the numbers are checked as a set: each once, all from the burst.
    long long outOfOrder = 0;
    // Counted before sorting, which destroys the order of arrival. It is printed for information
    // and not checked.
    for (std::size_t i = 1; i < sequences.size(); ++i)
        outOfOrder += sequences[i] < sequences[i - 1] ? 1 : 0;
    std::ranges::sort(sequences);
    // adjacent_find sees only neighbours, so it proves uniqueness only because the numbers are
    // sorted by now.
    const bool unique = std::ranges::adjacent_find(sequences) == sequences.end();
    const std::uint64_t received = sequences.size();
    std::printf("burst of %llu: %llu received (%lld out of order), %llu lost and counted; cangen said: %s\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(received),
                outOfOrder, static_cast<unsigned long long>(counted), output.c_str());
    EXPECT_TRUE(unique);
    // Must hold before the subtraction below: these are unsigned, and more received than sent
    // would wrap to a huge number.
    ASSERT_LE(received, count);
    if (!sequences.empty()) {
        // The counter need not start at 0, so the span is checked and not the values: 100000
        // consecutive numbers differ by at most 99999.
        EXPECT_LT(sequences.back() - sequences.front(), count) << "only numbers of this burst";
    }
    // With 99,400 frames received, exactly 600 must have been counted as lost.
    EXPECT_EQ(count - received, counted) << "every frame is received or counted as lost";
}

// --- a burst held up in the socket buffer ------------------------------------------------------------

// Holds the transport's reader inside its first delivery until released, so that a burst waits in
// the socket buffer; then records what came, in which runs.
class HeldListener final : public TransportListener {
public:
    // The first call blocks the transport's reader thread here. After release() the condition
    // stays true, so later calls go straight through.
    void framesReceived(std::span<const CanFrame> frames) override
    {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, without which awaitHeld() and release() could not get in
        // from the test's thread.
        changed_.wait(lock, [&] { return released_; });
        for (const CanFrame& frame : frames)
            sequences_.push_back(frame.data[0] | frame.data[1] << 8 | frame.data[2] << 16);
        // A run is the number of frames handed over in one call, and the largest shows whether
        // waiting frames were batched.
        largestRun_ = std::max(largestRun_, frames.size());
        changed_.notify_all();
    }
    // Does not wait for the release; it only adds to the total.
    void framesLost(std::uint64_t count) override
    {
        std::lock_guard lock(mutex_);
        lost_ += count;
        changed_.notify_all();
    }
    void transmitted(TransmitToken) override {}
    void transmitRefused(TransmitToken) override {}
    void busError(std::uint8_t) override {}
    std::size_t waitForReceiveRoom(std::chrono::steady_clock::time_point) override { return 0; }

    bool awaitHeld()
    {
        std::unique_lock lock(mutex_);
        // Gives false after ten seconds, so a reader that never delivers fails the test instead of
        // hanging it.
        return changed_.wait_for(lock, 10s, [&] { return held_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so the reader cannot miss the wake-up between testing the flag
        // and going to sleep.
        released_ = true;
        changed_.notify_all();
    }
    // Waits until a frame numbered `sequence` or above was received.
    bool awaitReceivedFrom(std::uint32_t sequence)
    {
        std::unique_lock lock(mutex_);
        // Looking at the last number is enough as long as frames arrive in order. The short limit
        // lets the caller send another frame and try again.
        return changed_.wait_for(lock, 1s, [&] { return !sequences_.empty() && sequences_.back() >= sequence; });
    }
    // Returns a copy made under the lock, as the reader may still be appending.
    std::vector<std::uint32_t> sequences() const { std::lock_guard lock(mutex_); return sequences_; }
    std::uint64_t lost() const { std::lock_guard lock(mutex_); return lost_; }
    std::size_t largestRun() const { std::lock_guard lock(mutex_); return largestRun_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Neither flag is ever set back, so one listener can hold its reader only once.
    bool held_ = false;
    bool released_ = false;
    std::vector<std::uint32_t> sequences_;
    std::uint64_t lost_ = 0;
    std::size_t largestRun_ = 0;
};

// Frames numbered from `first` in their low three data bytes, written on `interface` by a socket
// of this thread's own, the thread kept on one CPU: vcan queues a frame on the writer's CPU, so a
// writer that moved could reorder them.
bool writeNumbered(const std::string& interface, std::uint32_t first, std::uint32_t count)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // Binds the calling thread for good, which is why callers run this function on a thread that
    // ends with it.
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    bool ok = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The number moves on only after a complete write, so a refused frame is tried again with the
    // same number and the sequence has no holes of the writer's making.
    for (std::uint32_t i = first; ok && i < first + count;) {
        can_frame frame{};
        frame.can_id = 0x321;
        frame.len = 3;
        frame.data[0] = static_cast<std::uint8_t>(i);
        frame.data[1] = static_cast<std::uint8_t>(i >> 8);
        frame.data[2] = static_cast<std::uint8_t>(i >> 16);
        if (write(fd, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) {
            ++i;
        } else if (errno == ENOBUFS || errno == EAGAIN) {
            // The send queue is full for now. Waiting up to 10 ms lets it drain, and the loop then
            // repeats the frame whatever poll says.
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 10);
        } else {
            // An interrupted write is repeated; any other error ends the loop and makes the result
            // false.
            ok = errno == EINTR;
        }
    }
    if (fd >= 0)
        close(fd);
    return ok;
}

int rmemMax()
{
    std::ifstream file("/proc/sys/net/core/rmem_max");
    long long value = 0;
    // An unreadable file leaves the value at 0. A limit beyond int is clamped to INT_MAX on
    // return.
    file >> value;
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

struct HeldBurst {
    const char* name;
    bool privileged;      // the socket opened with CAP_NET_ADMIN: the whole buffer asked for
    std::uint32_t frames;
    bool someLost;        // more than that buffer holds
};

class SocketCanHeldBurst : public SocketCanTest, public ::testing::WithParamInterface<HeldBurst> {};

// Stops the reader, fills the socket buffer behind it, then lets go. What fitted must come out in
// order and in batches, and the remainder must appear in the lost count.
TEST_P(SocketCanHeldBurst, ArrivesInOrderInBatchesAndEveryLossIsCounted)
{
    const HeldBurst burst = GetParam();
    if (controllers)
        GTEST_SKIP() << "on vcan only: the emulated controllers overrun their own FIFO at full speed";
    if (burst.privileged && !NetAdmin::effective())
        GTEST_SKIP() << "needs CAP_NET_ADMIN for a receive buffer beyond net.core.rmem_max";
    // The unprivileged row expects losses, which cannot be relied on where the system limit
    // already allows the full buffer.
    if (!burst.privileged && rmemMax() >= ReceiveBuffer::kWantedBytes)
        GTEST_SKIP() << "net.core.rmem_max grants an ordinary account the whole buffer here";
    // Declared before the transport that calls into it, so it is destroyed after it.
    HeldListener listener;
    std::string why;
    std::unique_ptr<Transport> transport;
    {
        // Privilege is given up for this block alone, and only in the row that wants the capped
        // buffer.
        std::optional<WithoutNetAdmin> unprivileged;
        if (!burst.privileged)
            unprivileged.emplace();
        ::testing::internal::CaptureStderr();  // the capped buffer's notice, if this process says it
        // Opened inside the block because the kernel judges the request for a larger buffer by the
        // privileges of the thread that makes it.
        transport = SocketCanTransport::open(if1, TransportRequest{1, 250000, listener}, why);
        ::testing::internal::GetCapturedStderr();
    }
    ASSERT_TRUE(transport) << why;
    // From a thread of its own, which writeNumbered keeps on one CPU.
    const auto write = [&](std::uint32_t first, std::uint32_t count) {
        // get() waits at once, so writes never overlap. The separate thread exists only to keep
        // the CPU binding away from the test's own thread.
        return std::async(std::launch::async, writeNumbered, if1, first, count).get();
    };
    // Frame 0 holds the reader; the burst then waits in the socket buffer.
    ASSERT_TRUE(write(0, 1));
    // The burst must not start earlier: a reader still running would empty the buffer while it
    // fills, and nothing would be held up.
    ASSERT_TRUE(listener.awaitHeld());
    ASSERT_TRUE(write(1, burst.frames));
    listener.release();
    // A frame after the burst brings the drop count of its tail; while the reader still drains the
    // buffer it may be dropped too (and counted by the next), so more follow until one arrives.
    const std::uint32_t after = 1 + burst.frames;
    // The next number to write, and so also how many frames were written. After frame 0 and a
    // burst of 3000 it is 3001; each follow-up frame adds one.
    std::uint32_t written = after;
    for (int tries = 0; tries < 100 && !listener.awaitReceivedFrom(after); ++tries)
        ASSERT_TRUE(write(written++, 1));
    // The transport is gone before the results are read, so the received and lost totals no longer
    // change.
    transport.reset();

    const auto sequences = listener.sequences();
    const std::uint64_t lost = listener.lost();
    std::printf("held burst of %u: %zu received, %llu lost, runs of up to %zu frames\n", burst.frames,
                sequences.size(), static_cast<unsigned long long>(lost), listener.largestRun());
    ASSERT_FALSE(sequences.empty());
    ASSERT_GE(sequences.back(), after) << "a frame after the burst arrived";
    // If one follow-up was enough, 3002 frames were written, and 1000 received would require 2002
    // lost.
    EXPECT_EQ(sequences.size() + lost, written) << "each frame received or counted lost";
    EXPECT_EQ(lost > 0, burst.someLost);
    // What the buffer held, oldest first and without a gap, then frames after the burst.
    EXPECT_TRUE(std::ranges::is_sorted(sequences) && std::ranges::adjacent_find(sequences) == sequences.end());
    // Counts the frames from before the release, leaving out the follow-ups.
    const auto held = std::ranges::count_if(sequences, [&](std::uint32_t s) { return s < after; });
    ASSERT_GT(held, 0);
    // The numbers rise strictly from 0 or more, so this one entry proves there is no hole: with
    // 1500 held, the entry at index 1499 is 1499 only if none before it is missing.
    EXPECT_EQ(sequences[static_cast<std::size_t>(held - 1)], static_cast<std::uint32_t>(held - 1)) << "no gap";
    EXPECT_GT(listener.largestRun(), 1u) << "frames waiting together are delivered together";
}

// Both rows send the same 3000 frames, so the difference in losses comes from the size of the
// buffer alone.
INSTANTIATE_TEST_SUITE_P(Table, SocketCanHeldBurst,
                         ::testing::Values(HeldBurst{"WithinTheWholeBuffer", true, 3000, false},
                                           HeldBurst{"BeyondTheCappedBuffer", false, 3000, true}),
                         ParamName());

// --- the receive buffer asked for -------------------------------------------------------------------------

TEST(SocketCanReceiveBuffer, OrdinaryThreadGetsWhatItAsksUpToRmemMax)
{
    const int cap = rmemMax();
    // Twice the limit is asked for below, and the kernel doubles the size it is given, so four
    // times the limit has to fit in an int.
    if (cap > INT_MAX / 4)
        GTEST_SKIP() << "net.core.rmem_max leaves no room above it to ask for";
    WithoutNetAdmin unprivileged;
    ASSERT_TRUE(unprivileged.ok());
    // Below, at and above the limit. With a limit of 212992 the results are 106496, 212992 and
    // again 212992.
    for (const int asked : {cap / 2, cap, 2 * cap}) {
        // Any socket has a receive buffer, so a Unix one lets this run without a CAN interface.
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // The result is in the units of the request, not the doubled figure that the kernel
        // reports for a socket.
        EXPECT_EQ(ReceiveBuffer::request(fd, asked), std::min(asked, cap)) << "asked " << asked;
        close(fd);
    }
}

// The counterpart with CAP_NET_ADMIN, which lets a thread go past the limit: twice the limit must
// be granted in full.
TEST(SocketCanReceiveBuffer, PrivilegedThreadGetsMoreThanRmemMax)
{
    const int cap = rmemMax();
    if (cap > INT_MAX / 4)
        GTEST_SKIP() << "net.core.rmem_max leaves no room above it to ask for";
    if (!NetAdmin::effective())
        GTEST_SKIP() << "needs CAP_NET_ADMIN";
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReceiveBuffer::request(fd, 2 * cap), 2 * cap);
    close(fd);
}

TEST(SocketCanCappedBufferNotice, SaysOneLineOnceAndOnlyWhenGrantedLess)
{
    CappedBufferNotice notice;
    // Getting as much as was asked, or more, says nothing and does not use up the single notice.
    EXPECT_FALSE(notice.take(4096, 4096));
    EXPECT_FALSE(notice.take(4096, 8192));
    // The line must name both sizes and the exact command that raises the limit to the wanted one.
    const auto line = notice.take(4096, 1024);
    ASSERT_TRUE(line) << "said the first time the kernel grants less";
    EXPECT_NE(line->find("1024 bytes, not 4096"), std::string::npos) << *line;
    EXPECT_NE(line->find("sysctl -w net.core.rmem_max=4096"), std::string::npos) << *line;
    EXPECT_EQ(line->find('\n'), std::string::npos) << *line;
    EXPECT_FALSE(notice.take(4096, 1024)) << "once";
    EXPECT_FALSE(notice.take(8192, 2048)) << "once, whatever the sizes";
}

// --- bit rate -----------------------------------------------------------------------------------------

constexpr unsigned kCode250k = 12;
// An index into the adapter's rate codes, not a rate: the test below expects 14 to give 500000 and
// 12 to give 250000.
constexpr unsigned kCode500k = 14;

TEST_F(SocketCanTest, BitRateIsSetOnControllersWithBusErrorsOnAndTheInterfaceStaysUp)
{
    if (!controllers)
        GTEST_SKIP() << "vcan has no bit rate";
    connectBoth();
    ASSERT_EQ(CAN_SetCANSpeed(kCode500k), 1);
    const std::string details = linkDetails(if1);
    EXPECT_NE(details.find("bitrate 500000"), std::string::npos) << details;
    EXPECT_NE(details.find("BERR-REPORTING"), std::string::npos) << details;
    EXPECT_TRUE(isUp(details)) << details;
    // The interface may have been at 500000 to begin with, so a second, different rate makes sure
    // that at least one call really changed something.
    ASSERT_EQ(CAN_SetCANSpeed(kCode250k), 1);
    EXPECT_NE(linkDetails(if1).find("bitrate 250000"), std::string::npos);
    // The socket survived the restart: a frame still goes out and is confirmed.
    waitLongForAcknowledgements();
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

TEST_F(SocketCanTest, BitRateWithoutPrivilegeIsRefusedWithTheCommandToRun)
{
    if (!controllers)
        GTEST_SKIP() << "vcan has no bit rate";
    connectBoth();
    const std::string before = linkDetails(if1);
    int result = -1;
    std::string printed;
    {
        // Dropped around the one call under test; the ip commands before and after run outside
        // this block.
        WithoutNetAdmin unprivileged;
        ASSERT_TRUE(unprivileged.ok());
        ::testing::internal::CaptureStderr();
        result = CAN_SetCANSpeed(kCode500k);
        printed = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(result, 0);
    // The message has to be usable as it stands, with the actual interface name and the requested
    // rate in the command.
    EXPECT_NE(printed.find("ip link set " + if1 + " up type can bitrate 500000"), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
    const std::string after = linkDetails(if1);
    EXPECT_TRUE(isUp(after)) << after;
    // The refused change must leave no trace: the interface is still up and has not taken the new
    // rate.
    EXPECT_EQ(after.find("bitrate 500000"), std::string::npos) << after;
}

TEST_F(SocketCanTest, VirtualInterfaceTakesEveryRateCodeAndSaysNothing)
{
    if (controllers)
        GTEST_SKIP() << "for vcan";
    connectBoth();
    ::testing::internal::CaptureStderr();
    // A virtual bus has no rate to set, yet each of the sixteen codes is accepted. 16 is the first
    // one outside the range and is refused, also without a message.
    for (unsigned code = 0; code <= 15; ++code)
        EXPECT_EQ(CAN_SetCANSpeed(code), 1) << code;
    EXPECT_EQ(CAN_SetCANSpeed(16), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// --- an interface that is down -------------------------------------------------------------------

class SocketCanDown : public SocketCanTest {
protected:
    void SetUp() override
    {
        SocketCanTest::SetUp();
        // GTEST_SKIP returns only from the function it stands in, so a skip in the base SetUp has
        // to be noticed here before going on.
        if (IsSkipped())
            return;
        if (controllers)
            GTEST_SKIP() << "taken down on vcan only, so the controllers keep their rate for the other tests";
    }
    void TearDown() override
    {
        // Brings the interface back up even when the test failed halfway, since later tests use
        // it. The name is empty when no interfaces were found.
        if (!if2.empty())
            SocketCanPeer::run("ip link set " + if2 + " up 2>&1");
        SocketCanTest::TearDown();
    }
};

TEST_F(SocketCanDown, ConnectIsRefusedWithTheCommandToBringItUp)
{
    ASSERT_EQ(SocketCanPeer::run("ip link set " + if2 + " down 2>&1").second, 0);
    // Sets the variable itself instead of using connectBoth(), because here the connect is meant
    // to fail and its output is captured.
    busVariable.set("socketcan:" + if1 + "," + if2);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_Connect(kChannelCan2), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("is down; bring it up: ip link set " + if2 + " up"), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
}

TEST_F(SocketCanDown, SendGivesZeroAndOneLineWhileDown)
{
    // Connects while the interface is still up; taking it down afterwards tests the send and not
    // the connect.
    connectBoth(kChannelCan2);
    ASSERT_EQ(SocketCanPeer::run("ip link set " + if2 + " down 2>&1").second, 0);
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("ip link set " + if2 + " up"), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
    // Up again, the same connection sends.
    ASSERT_EQ(SocketCanPeer::run("ip link set " + if2 + " up 2>&1").second, 0);
    waitLongForAcknowledgements();
    // No new connect in between, so the open socket must have outlived the interface going down
    // and up.
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

} // namespace
