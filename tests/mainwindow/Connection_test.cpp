// Open, Close, the close sequence and the receive worker, through the real window on a fake adapter
// and on the library's simulated adapter. On both back ends.
#include "connection/Connection.h"

#include "adapterlib/sim/GeneratedSequence.h"
#include "platform/WindowHandOff.h"
#include "platform/WorkerThread.h"
#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/adapterlib/support/BusVariableGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::WorkerThread;
using Lines = std::vector<std::string>;

namespace {

constexpr auto kGenerous = 20s;

// The log's lines of received frames.
std::vector<std::string> Received(const std::vector<std::string>& log)
{
    std::vector<std::string> received;
    std::copy_if(log.begin(), log.end(), std::back_inserter(received), [](const std::string& line) { return Contains(line, "<=="); });
    return received;
}


class ConnectionTest : public MainWindowFixture {
protected:
    bool ProcessEventsUntilTotalReceive(uint64_t count)
    {
        return ProcessEventsUntil([&] { return window->Display().TotalReceive() >= count && Text(IDC_EDIT_TOTAL_RECEIVE) == std::to_string(count); });
    }

    bool IsConnectedState() const
    {
        return !window->IsItemEnabled(IDC_BUTTON_OPEN) && window->IsItemEnabled(IDC_BUTTON_CLOSE);
    }
    bool IsDisconnectedState() const
    {
        return window->IsItemEnabled(IDC_BUTTON_OPEN) && !window->IsItemEnabled(IDC_BUTTON_CLOSE);
    }
};

// --- Open ------------------------------------------------------------------------------------

struct ChannelCase {
    const char* channelText; // typed into the channel combo; an entry's text selects it
    int code;
};

class ChannelCodeTest : public ConnectionTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelCodeTest, ConnectsWithTheChannelsCode)
{
    CreateWindow();
    SetComboText(IDC_COMBO_CHANNEL, GetParam().channelText);
    Click(IDC_BUTTON_OPEN);
    EXPECT_EQ(fake.connectChannels, std::vector<int>{GetParam().code});
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelCodeTest,
                         ::testing::Values(ChannelCase{"CAN1", 4}, ChannelCase{"CAN2", 6},
                                           ChannelCase{"CAN3", 4} /* no entry selected */));

TEST_F(ConnectionTest, RefusedConnectShowsTheBoxAndChangesNothingElse)
{
    fake.connectResult = 0;
    CreateWindow();
    const std::string statusBefore = Text(IDC_EDIT_STATUS);
    Click(IDC_BUTTON_OPEN);
    EXPECT_EQ(boxes, Lines{"Connect to CAN BUS device failed!!!"});
    EXPECT_EQ(Text(IDC_EDIT_STATUS), statusBefore);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(IsDisconnectedState());
    EXPECT_TRUE(workers.empty());
    EXPECT_EQ(fake.fwVersionCalls, 0);
    EXPECT_EQ(fake.disconnectCalls, 0);
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "");
}

TEST_F(ConnectionTest, OpenReportsSuccessShowsTheFirmwareAndEntersTheConnectedState)
{
    fake.fwVersion = 200;
    CreateWindow();
    OpenConnection();
    EXPECT_EQ(statuses, Lines{"Connect to CAN BUS device success."});
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "200");
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fake.WaitForReceiveCalls(1)); // the worker is receiving
}

TEST_F(ConnectionTest, UnreadFirmwareShowsAQuestionMark)
{
    fake.fwVersionResult = 0;
    fake.fwVersion = 55;
    CreateWindow();
    OpenConnection();
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "?");
}

TEST_F(ConnectionTest, WorkerThatCannotBeCreatedLeavesTheAdapterDisconnected)
{
    CreateWindow();
    window->ConnectionControl().SetWorkerStarter([](std::function<void()>) { return nullptr; });
    Click(IDC_BUTTON_OPEN);
    EXPECT_EQ(fake.connectChannels.size(), 1u);
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(statuses, (Lines{"Connect to CAN BUS device success.", "Create a new thread failed!!!"}));
    EXPECT_TRUE(IsDisconnectedState());
    EXPECT_EQ(fake.fwVersionCalls, 0);
    // The window's close sequence then has no worker to wait for.
    window->DestroyWindow();
    EXPECT_EQ(fake.disconnectCalls, 2);
    EXPECT_EQ(statuses.back(), "Close.");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Wait for thread end."), 0);
}

// --- the worker ---------------------------------------------------------------------------------

// The log's roll of twelve lines and the count after Clear are the traffic display's tests; the
// worker's frames in order, and a click after them, are checked under Close and the clicks below.
TEST_F(ConnectionTest, ReceivedDlcOf15PrintsExactlyEightDataBytes)
{
    CreateWindow();
    OpenConnection();
    fake.ReleaseFrame(FakeAdapter::Frame(0x7FF, 15));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    EXPECT_TRUE(LogLines().back().ends_with(" <== ID:0x7FF IDE:0 RTR:0 DLC:15 DATA: 0x11 0x22 0x33 0x44 0x55 0x66 0x77 0x88 "))
        << LogLines().back();
}

TEST_F(ConnectionTest, NoFrameResultsAreIgnored)
{
    CreateWindow();
    OpenConnection();
    fake.ReleaseNoFrame(0);
    fake.ReleaseNoFrame(5);
    fake.ReleaseFrame(FakeAdapter::Frame(0x42));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    EXPECT_TRUE(fake.WaitForReceiveCalls(4));
    EXPECT_TRUE(LogLines().back().starts_with("1 "));
}

// --- Close and the close sequence ----------------------------------------------------------------

TEST_F(ConnectionTest, OpenThenCloseAtOnceEndsTheWorker)
{
    CreateWindow();
    OpenConnection();
    Click(IDC_BUTTON_CLOSE);
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(statuses, (Lines{"Connect to CAN BUS device success.", "Wait for thread end.", "Close."}));
    EXPECT_TRUE(IsDisconnectedState());
    // The worker may have entered one more receive before it saw its flag cleared: free it.
    fake.ReleaseNoFrame();
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(workers[0]->WaitForEnd(kGenerous));
    EXPECT_LE(fake.ReceiveCalls(), 2);
}

// The buttons go to the disconnected state before the library is told, and the library is told
// before the worker is asked to stop.
TEST_F(ConnectionTest, CloseDisconnectsAfterTheButtonsAndBeforeTheWait)
{
    CreateWindow();
    OpenConnection();
    bool openEnabled = false, closeEnabled = true;
    Lines statusesAtDisconnect;
    fake.onDisconnect = [&] {
        openEnabled = window->IsItemEnabled(IDC_BUTTON_OPEN);
        closeEnabled = window->IsItemEnabled(IDC_BUTTON_CLOSE);
        statusesAtDisconnect = statuses;
    };
    Click(IDC_BUTTON_CLOSE);
    fake.onDisconnect = nullptr; // the locals go before the window does

    EXPECT_TRUE(openEnabled);
    EXPECT_FALSE(closeEnabled);
    EXPECT_EQ(statusesAtDisconnect, Lines{"Connect to CAN BUS device success."});
    EXPECT_EQ(statuses, (Lines{"Connect to CAN BUS device success.", "Wait for thread end.", "Close."}));
}

TEST_F(ConnectionTest, CloseKeepsTheFirmwareFieldCountersAndLog)
{
    fake.fwVersion = 9;
    CreateWindow();
    OpenConnection();
    fake.ReleaseFrame(FakeAdapter::Frame(0x5));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    const Lines log = LogLines();
    Click(IDC_BUTTON_CLOSE);
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "9");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
    EXPECT_EQ(LogLines(), log);
}

// A user action acts after every frame handed to the window before it, though none of them has
// been shown yet: Send's line stands below them, Clear leaves none of them behind, and Get CAN
// error code's status follows them.
TEST_F(ConnectionTest, AClickActsAfterEveryFrameReceivedBeforeIt)
{
    CreateWindow();
    OpenConnection();
    constexpr int kFrames = 100;
    struct Case {
        int button;
        int logLinesAfter;   // with the frames before it
        uint64_t receivedAfter;
    };
    const Case cases[] = {
        {IDC_BUTTON_SEND, kLogLines, kFrames},
        {IDC_BUTTON_ERROR_CODE, kLogLines, 2 * kFrames},
        {IDC_BUTTON_CLEAR, 0, 0},
    };
    int released = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < kFrames; ++i)
            fake.ReleaseFrame(FakeAdapter::Frame(static_cast<uint32_t>(++released)));
        // Queued to the window, not shown: no event processing until the click.
        ASSERT_TRUE(fake.WaitForReceiveCalls(released + 1, kGenerous));
        window->Command(c.button);
        EXPECT_EQ(window->ListCount(IDC_LIST_LOG), c.logLinesAfter) << c.button;
        EXPECT_EQ(window->Display().TotalReceive(), c.receivedAfter) << c.button;
        ProcessEventsFor(1ms); // nothing older comes after the click
        EXPECT_EQ(window->Display().TotalReceive(), c.receivedAfter) << c.button;
        if (c.button == IDC_BUTTON_SEND) {
            EXPECT_TRUE(Contains(LogLines().back(), "==> ID:0x7FF")) << LogLines().back();
        }
    }
    EXPECT_EQ(statuses.back(), ""); // Clear emptied the status after the error code's
}

// Close waits for a tick stuck in the library and for a worker stuck there against one deadline,
// and calls CAN_Disconnect though the tick holds the library's turn. The tick's line and count
// appear when it returns.
TEST_F(ConnectionTest, CloseWaitsForAStuckTickAndAStuckWorkerAgainstOneSecond)
{
    std::promise<void> releaseSend;
    std::shared_future<void> sendReleased = releaseSend.get_future().share();
    std::atomic<bool> inSend{false};
    fake.onSend = [&, sendReleased] {
        inSend = true;
        sendReleased.wait();
    };
    fake.receiveIgnoresDisconnect = true;
    CreateWindow();
    OpenConnection();
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return inSend.load(); }));

    const auto start = std::chrono::steady_clock::now();
    window->Command(IDC_BUTTON_CLOSE);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 1800ms) << "one shared deadline, not one per wait";
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    EXPECT_EQ(Text(IDC_BUTTON_AUTO_SEND), "Auto Send");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "0");

    releaseSend.set_value();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_TOTAL_SEND) == "1"; }));
    EXPECT_TRUE(Contains(LogLines().back(), "==> ID:0x7FF")) << LogLines().back();
    fake.ReleaseNoFrame(); // the stuck worker ends
}

TEST_F(ConnectionTest, ClosingTheWindowWhileConnectedRunsTheCloseSequence)
{
    CreateWindow();
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    // Read while the sequence runs: a destroyed window's controls are gone on Windows.
    bool disconnectedStateAtDisconnect = false;
    fake.onDisconnect = [&] { disconnectedStateAtDisconnect = IsDisconnectedState(); };
    window->DestroyWindow();
    fake.onDisconnect = nullptr;
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(Lines(statuses.begin() + 1, statuses.end()), (Lines{"Wait for thread end.", "Close."}));
    EXPECT_TRUE(disconnectedStateAtDisconnect);
    fake.ReleaseNoFrame();
    EXPECT_TRUE(workers[0]->WaitForEnd(kGenerous));
}

TEST_F(ConnectionTest, ClosingTheWindowWhileDisconnectedStillDisconnectsOnce)
{
    CreateWindow();
    window->DestroyWindow();
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(statuses, Lines{"Close."});
}

TEST_F(ConnectionTest, CloseAfterCloseDoesNotWaitAgain)
{
    CreateWindow();
    OpenConnection();
    Click(IDC_BUTTON_CLOSE);
    fake.ReleaseNoFrame();
    ASSERT_TRUE(workers[0]->WaitForEnd(kGenerous));
    window->Display().SetStatus("Closed once.");
    statuses.clear();
    window->DestroyWindow(); // the same sequence, the worker's flag already cleared
    EXPECT_EQ(fake.disconnectCalls, 2);
    EXPECT_EQ(statuses, Lines{"Close."});
}

// A worker that outlived the wait of an earlier Close still ends at its next test of its own flag,
// though a later Open has started a new worker meanwhile.
TEST_F(ConnectionTest, WorkerThatOutlivedItsWaitEndsAfterALaterOpen)
{
    CreateWindow();
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    fake.receiveIgnoresDisconnect = true;
    Click(IDC_BUTTON_CLOSE); // the wait times out: the first worker is stuck in receive
    ASSERT_FALSE(workers[0]->HasEnded());

    // The second worker is held back until the first one has been freed.
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    window->ConnectionControl().SetWorkerStarter([this, released](std::function<void()> body) {
        auto worker = Connection::StartWorkerAtRaisedPriority([released, body] {
            released.wait();
            body();
        });
        workers.push_back(worker);
        return worker;
    });
    fake.receiveIgnoresDisconnect = false;
    OpenConnection();

    fake.ReleaseNoFrame(); // only the first worker is inside receive
    EXPECT_TRUE(workers[0]->WaitForEnd(kGenerous));
    EXPECT_EQ(fake.ReceiveCalls(), 1);

    go.set_value();
    ASSERT_TRUE(fake.WaitForReceiveCalls(2));
    fake.ReleaseFrame(FakeAdapter::Frame(0x77));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    Click(IDC_BUTTON_CLOSE);
    fake.ReleaseNoFrame();
    EXPECT_TRUE(workers[1]->WaitForEnd(kGenerous));
}

// The real library's simulated adapter: its peer's heartbeat arrives in the log and the counter.
TEST_F(ConnectionTest, EndToEndWithTheSimulatedAdapter)
{
    CreateWindow(LinkedAdapterApi());
    OpenConnection();
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Connect to CAN BUS device success.");
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "23");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Received(LogLines()).size() >= 2; }, kGenerous));
    Click(IDC_BUTTON_CLOSE);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(ProcessEventsUntil([&] { return workers[0]->HasEnded(); })); // it may be handing a frame over
    const std::regex heartbeat(
        "(\\d+) \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d <== ID:0x12345601 IDE:1 RTR:0 DLC:4 DATA: (0x[0-9A-F]{2} ){4}");
    const Lines received = Received(LogLines());
    ASSERT_GE(received.size(), 2u);
    for (std::size_t i = 0; i < received.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(received[i], match, heartbeat)) << received[i];
        EXPECT_EQ(std::stoul(match[1].str()), i + 1);
    }
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), std::to_string(received.size()));
}

} // namespace
