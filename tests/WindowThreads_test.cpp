// The main window's threads where only the Linux build tests them: the receive worker and the
// periodic send run above the window thread (nice values, and the real-time policy where allowed);
// the worker under a flood and a stalled window thread, which take a prompt machine (under Wine
// Close under a flood took seconds); and the process exits cleanly with a worker stuck in the
// library (a death test re-running this program).
#include "adapterlib/sim/GeneratedSequence.h"
#include "platform/WindowHandOff.h"
#include "res/resource.h"
#include "tests/adapterlib/support/BusVariableGuard.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/ThreadNice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
constexpr auto kGenerous = 20s;

class WindowThreadPriorityTest : public MainWindowFixture {
protected:
    // A periodic send, its first send recorded (RecordingSend below).
    void RunAutoSend();

    // Where this account may not raise a thread's nice value (no CAP_SYS_NICE, RLIMIT_NICE at its
    // default), a thread that asks stays where it is, and a check of its level could not fail.
    const int raisedNice = NiceOfARaisedThread();
    const bool niceRises = raisedNice != NiceOfThisThread();
    static constexpr const char* kNiceRefused = "this account may not raise a thread's nice value: no raise to see";
};
using WindowThreadsTest = MainWindowFixture;

std::string Hex(uint32_t value)
{
    char text[9] = {};
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}


// The worker's own priority, read where it runs: inside the library's receive.
std::atomic<int> receiverNice{0};
int (*fakeReceive)(CAN_Message*) = nullptr;
int RecordingReceive(CAN_Message* message)
{
    receiverNice = NiceOfThisThread();
    return fakeReceive(message);
}

TEST_F(WindowThreadPriorityTest, WorkerRunsTwoLevelsAboveTheWindowThreadWhenAllowed)
{
    if (!niceRises)
        GTEST_SKIP() << kNiceRefused;
    static AdapterApi recordingApi;
    recordingApi = fake.Api();
    fakeReceive = recordingApi.Receive_Block;
    recordingApi.Receive_Block = RecordingReceive;
    CreateWindow(recordingApi);
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    EXPECT_EQ(receiverNice.load(), raisedNice);
}

// The kernel's struct sched_attr, whose header clashes with the C library's sched.h.
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtimeNs; // a normal-class thread's slice, on kernels that take one
    uint64_t deadlineNs;
    uint64_t periodNs;
};

// The calling thread's slice as the kernel reports it (0 where it reports none).
uint64_t SliceOfThisThread()
{
    SchedulingAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return 0;
    return attributes.runtimeNs;
}

// The slice a normal-class thread gets that asks for the shortest there is (tried on a thread of
// its own): the kernel's least, or, where it takes no request, what it reports for any thread.
uint64_t ShortestSliceGranted()
{
    return std::async(std::launch::async, [] {
               SchedulingAttributes attributes{};
               attributes.size = sizeof attributes;
               attributes.policy = SCHED_OTHER;
               attributes.nice = NiceOfThisThread();
               attributes.runtimeNs = 1;
               syscall(SYS_sched_setattr, 0, &attributes, 0);
               return SliceOfThisThread();
           }).get();
}

bool RealTimeAllowed()
{
    return std::async(std::launch::async, [] {
               sched_param parameters{};
               parameters.sched_priority = sched_get_priority_min(SCHED_RR);
               return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
           }).get();
}

// The periodic send's own scheduling, read where it runs: inside the library's send.
std::atomic<int> senderNice{0};
std::atomic<int> senderPolicy{-1};
std::atomic<uint64_t> senderSlice{0};
std::atomic<int> senderTimerSlack{-1};
int (*fakeSend)(const CAN_Message*) = nullptr;
int RecordingSend(const CAN_Message* message)
{
    senderNice = NiceOfThisThread();
    senderPolicy = sched_getscheduler(0);
    senderSlice = SliceOfThisThread();
    senderTimerSlack = prctl(PR_GET_TIMERSLACK);
    return fakeSend(message);
}

void WindowThreadPriorityTest::RunAutoSend()
{
    static AdapterApi recordingApi;
    recordingApi = fake.Api();
    fakeSend = recordingApi.SetCANSendMessage;
    recordingApi.SetCANSendMessage = RecordingSend;
    CreateWindow(recordingApi);
    OpenConnection();
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() >= 1; }));
    Click(IDC_BUTTON_CLOSE);
}

TEST_F(WindowThreadPriorityTest, AutoSendRunsTwoLevelsAboveTheWindowThreadWhenAllowed)
{
    if (!niceRises)
        GTEST_SKIP() << kNiceRefused;
    RunAutoSend();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(senderNice.load(), raisedNice);
}

// The periodic send asks for real time, and where that is refused for the normal class's shortest
// slice; either way for wake-ups without timer slack (which a real-time thread has none of).
TEST_F(WindowThreadPriorityTest, AutoSendRunsAtRealTimeOrWithTheShortestSliceAndNoTimerSlack)
{
    const bool realTime = RealTimeAllowed();
    const uint64_t shortestSlice = ShortestSliceGranted();
    RunAutoSend();
    ASSERT_FALSE(HasFatalFailure());
    if (realTime) {
        EXPECT_EQ(senderPolicy.load(), SCHED_RR);
        EXPECT_LE(senderTimerSlack.load(), 1);
    } else {
        EXPECT_EQ(senderPolicy.load(), SCHED_OTHER);
        EXPECT_EQ(senderSlice.load(), shortestSlice);
        EXPECT_EQ(senderTimerSlack.load(), 1);
    }
}


// Close under a flood: the worker, waiting for room to hand a frame over while the window thread
// is in the close sequence, does not hold Close up; every frame it took appears afterwards, in
// order, after "Close.".
TEST_F(WindowThreadsTest, CloseUnderAFloodReturnsSoonAndEveryFrameTakenShowsBeforeClose)
{
    CreateWindow();
    OpenConnection();
    constexpr int kQueued = static_cast<int>(platform::WindowHandOff::kDefaultCapacity);
    constexpr int kFrames = 3 * kQueued;
    for (uint32_t id = 1; id <= kFrames; ++id)
        fake.ReleaseFrame(FakeAdapter::Frame(id));
    // No event processing here: the worker fills the queue and waits with one more frame in hand.
    ASSERT_TRUE(fake.WaitForReceiveCalls(kQueued + 1, kGenerous));

    const auto start = std::chrono::steady_clock::now();
    window->Command(IDC_BUTTON_CLOSE); // no event processing before the handler, unlike a click
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed, 200ms);
    EXPECT_EQ(statuses, (Lines{"Connect to CAN BUS device success.", "Wait for thread end.", "Close."}));
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(workers[0]->HasEnded());
    // Frames were left in the fake, so every receive the worker made took one.
    const int taken = fake.ReceiveCalls();
    EXPECT_GT(taken, kQueued);
    EXPECT_LT(taken, kFrames);
    // Every frame taken from the library is shown by the time "Close." is, none after it.
    EXPECT_EQ(window->Display().TotalReceive(), static_cast<uint64_t>(taken));
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), std::to_string(taken));
    ProcessEventsFor(1ms);
    EXPECT_EQ(window->Display().TotalReceive(), static_cast<uint64_t>(taken));
    const Lines log = LogLines();
    ASSERT_EQ(log.size(), kLogLines);
    for (int i = 0; i < kLogLines; ++i) {
        const int count = taken - kLogLines + 1 + i;
        const auto line = log[static_cast<std::size_t>(i)];
        EXPECT_TRUE(line.starts_with(std::to_string(count) + " ")) << line;
        EXPECT_TRUE(Contains(line, "<== ID:0x" + Hex(static_cast<uint32_t>(count)) + " ")) << line;
    }
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    EXPECT_EQ(fake.ReceiveCalls(), taken); // ended without another receive
}

// Every frame the library hands out, as the worker sees it: the simulated peer numbers its frames.
struct SequenceTap {
    static inline std::atomic<uint64_t> frames{0}, first{0}, last{0}, gaps{0};
    static inline int (*receive)(CAN_Message*) = nullptr;

    static int Receive(CAN_Message* message)
    {
        const int result = receive(message);
        if (result == 1) {
            const uint64_t sequence = generatedSequenceOf(*message);
            if (frames == 0)
                first = sequence;
            else if (sequence != last + 1)
                ++gaps;
            last = sequence;
            ++frames;
        }
        return result;
    }
};

// A window thread that stalls for seconds (a modal loop elsewhere, a slow X server, a busy machine)
// while a 1 Mbit/s bus runs at full load: the frames wait in the queue and the adapter's FIFO, and
// every one of them appears.
TEST_F(WindowThreadsTest, WindowThreadStalledForSecondsAtFullLoadLosesNoFrame)
{
    BusVariableGuard bus("sim:load=100,peer=1000,dlc=8");
    static AdapterApi tapped;
    tapped = LinkedAdapterApi();
    SequenceTap::receive = tapped.Receive_Block;
    tapped.Receive_Block = SequenceTap::Receive;
    SequenceTap::frames = 0;
    SequenceTap::gaps = 0;
    CreateWindow(tapped);
    OpenConnection();
    bus.restore();
    SelectCombo(IDC_COMBO_SPEED, 15); // 1 Mbps, the peer's rate
    Click(IDC_BUTTON_SET_SPEED);
    ASSERT_TRUE(ProcessEventsUntil([] { return SequenceTap::frames > 100; }, kGenerous));

    // The stall: longer than the bus (some 8,200 frames/s) takes to fill the queue to the window
    // twice over, shorter than it takes to fill the adapter's FIFO as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * platform::WindowHandOff::kDefaultCapacity * 1000 / 8000 + 1000));
    ProcessEventsUntil([] { return false; }, 300ms);
    Click(IDC_BUTTON_CLOSE);
    ASSERT_EQ(workers.size(), 1u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return workers[0]->HasEnded(); }, kGenerous));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Display().TotalReceive() == SequenceTap::frames; }, kGenerous));

    EXPECT_EQ(SequenceTap::gaps.load(), 0u);
    EXPECT_EQ(SequenceTap::last - SequenceTap::first + 1, SequenceTap::frames.load());
    // More than the queue to the window thread holds: the stall really was longer than it.
    EXPECT_GT(SequenceTap::frames.load(), 2 * platform::WindowHandOff::kDefaultCapacity);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), std::to_string(SequenceTap::frames.load()));
    EXPECT_TRUE(LogLines().back().starts_with(std::to_string(SequenceTap::frames.load()) + " "));
}

// The process ends normally while a worker is still blocked inside the library.
TEST(ConnectionExit, ProcessExitsCleanlyWithAWorkerStuckInReceive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FakeAdapter fake;
            fake.receiveIgnoresDisconnect = true;
            auto window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(fake.Api());
            window->Create();
            window->Command(IDC_BUTTON_OPEN);
            fake.WaitForReceiveCalls(1);
            window.reset(); // the close sequence gives up waiting after 1000 ms
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
