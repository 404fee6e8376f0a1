// Open, Close, the close sequence and the receive worker, through the real window on a fake adapter.
#include "connection/Connection.h"

#include "platform/WorkerThread.h"
#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::WorkerThread;

namespace {

constexpr auto kGenerous = 20s;

CAN_Message Frame(uint32_t id, uint16_t dlc = 2)
{
    CAN_Message message{};
    message.ID = id;
    message.DLC = dlc;
    for (uint8_t i = 0; i < 8; ++i)
        message.Data[i] = static_cast<uint8_t>(0x11 * (i + 1));
    return message;
}

class ConnectionTest : public MainWindowFixture {
protected:
    bool ProcessEventsUntilTotalReceive(uint64_t count)
    {
        return ProcessEventsUntil([&] { return window->Display().TotalReceive() >= count && Text(IDC_EDIT_TOTAL_RECEIVE) == QString::number(count); });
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
    const QString statusBefore = Text(IDC_EDIT_STATUS);
    Click(IDC_BUTTON_OPEN);
    EXPECT_EQ(boxes, QStringList{"Connect to CAN BUS device failed!!!"});
    EXPECT_EQ(Text(IDC_EDIT_STATUS), statusBefore);
    EXPECT_TRUE(statuses.isEmpty());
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
    EXPECT_EQ(statuses, QStringList{"Connect to CAN BUS device success."});
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "200");
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_TRUE(boxes.isEmpty());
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
    EXPECT_EQ(statuses, (QStringList{"Connect to CAN BUS device success.", "Create a new thread failed!!!"}));
    EXPECT_TRUE(IsDisconnectedState());
    EXPECT_EQ(fake.fwVersionCalls, 0);
    // The window's close sequence then has no worker to wait for.
    window->DestroyWindow();
    EXPECT_EQ(fake.disconnectCalls, 2);
    EXPECT_EQ(statuses.last(), "Close.");
    EXPECT_FALSE(statuses.contains("Wait for thread end."));
}

// --- the worker ---------------------------------------------------------------------------------

TEST_F(ConnectionTest, ReceivedFramesAreCountedAndLoggedInOrder)
{
    CreateWindow();
    OpenConnection();
    for (uint32_t id = 1; id <= 14; ++id)
        fake.ReleaseFrame(Frame(0x100 + id));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(14));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const int count = 3 + i;
        const QRegularExpression line(
            QString("^%1 \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d <== ID:0x%2 IDE:0 RTR:0 DLC:2 DATA: 0x11 0x22 $")
                .arg(count)
                .arg(QString::number(0x100 + count, 16).toUpper()));
        EXPECT_TRUE(line.match(log[i]).hasMatch()) << log[i].toStdString();
    }
}

TEST_F(ConnectionTest, ReceivedDlcOf15PrintsExactlyEightDataBytes)
{
    CreateWindow();
    OpenConnection();
    fake.ReleaseFrame(Frame(0x7FF, 15));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    EXPECT_TRUE(LogLines().back().endsWith(" <== ID:0x7FF IDE:0 RTR:0 DLC:15 DATA: 0x11 0x22 0x33 0x44 0x55 0x66 0x77 0x88 "))
        << LogLines().back().toStdString();
}

TEST_F(ConnectionTest, NoFrameResultsAreIgnored)
{
    CreateWindow();
    OpenConnection();
    fake.ReleaseNoFrame(0);
    fake.ReleaseNoFrame(5);
    fake.ReleaseFrame(Frame(0x42));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    EXPECT_TRUE(fake.WaitForReceiveCalls(4));
    EXPECT_TRUE(LogLines().back().startsWith("1 "));
}

TEST_F(ConnectionTest, ClearDuringTrafficRestartsTheCountAtOne)
{
    CreateWindow();
    OpenConnection();
    fake.ReleaseFrame(Frame(0x1));
    fake.ReleaseFrame(Frame(0x2));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(2));
    Click(IDC_BUTTON_CLEAR);
    EXPECT_EQ(window->ListCount(IDC_LIST_LOG), 0);
    fake.ReleaseFrame(Frame(0x3));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    ASSERT_EQ(LogLines().size(), 1);
    EXPECT_TRUE(LogLines().front().startsWith("1 ")) << LogLines().front().toStdString();
}

// The worker's own priority, read where it runs: inside the library's receive.
std::atomic<int> receiverNice{0};
int (*fakeReceive)(CAN_Message*) = nullptr;
int RecordingReceive(CAN_Message* message)
{
    receiverNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return fakeReceive(message);
}

TEST_F(ConnectionTest, WorkerRunsTwoLevelsAboveTheWindowThreadWhenAllowed)
{
    const int windowNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const bool allowed = std::async(std::launch::async, [] {
                             const auto self = static_cast<id_t>(gettid());
                             return setpriority(PRIO_PROCESS, self, getpriority(PRIO_PROCESS, self) - 2) == 0;
                         }).get();
    static AdapterApi recordingApi;
    recordingApi = fake.Api();
    fakeReceive = recordingApi.Receive_Block;
    recordingApi.Receive_Block = RecordingReceive;
    CreateWindow(recordingApi);
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    EXPECT_EQ(receiverNice.load(), allowed ? windowNice - 2 : windowNice);
}

// --- Close and the close sequence ----------------------------------------------------------------

TEST_F(ConnectionTest, OpenThenCloseAtOnceEndsTheWorker)
{
    CreateWindow();
    OpenConnection();
    Click(IDC_BUTTON_CLOSE);
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(statuses, (QStringList{"Connect to CAN BUS device success.", "Wait for thread end.", "Close."}));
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
    QStringList statusesAtDisconnect;
    fake.onDisconnect = [&] {
        openEnabled = window->IsItemEnabled(IDC_BUTTON_OPEN);
        closeEnabled = window->IsItemEnabled(IDC_BUTTON_CLOSE);
        statusesAtDisconnect = statuses;
    };
    Click(IDC_BUTTON_CLOSE);
    fake.onDisconnect = nullptr; // the locals go before the window does

    EXPECT_TRUE(openEnabled);
    EXPECT_FALSE(closeEnabled);
    EXPECT_EQ(statusesAtDisconnect, QStringList{"Connect to CAN BUS device success."});
    EXPECT_EQ(statuses, (QStringList{"Connect to CAN BUS device success.", "Wait for thread end.", "Close."}));
}

TEST_F(ConnectionTest, CloseKeepsTheFirmwareFieldCountersAndLog)
{
    fake.fwVersion = 9;
    CreateWindow();
    OpenConnection();
    fake.ReleaseFrame(Frame(0x5));
    ASSERT_TRUE(ProcessEventsUntilTotalReceive(1));
    const QStringList log = LogLines();
    Click(IDC_BUTTON_CLOSE);
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "9");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
    EXPECT_EQ(LogLines(), log);
}

// The worker is caught handing a frame over while the window thread waits in the close sequence:
// the wait runs out, and the frame still appears once the window thread runs its loop again.
TEST_F(ConnectionTest, CloseWhileAFrameIsBeingHandedOverWaitsItsFullTime)
{
    CreateWindow();
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    fake.ReleaseFrame(Frame(0x321));
    // The worker has counted the frame; its change can only be applied by this thread's loop.
    const auto giveUp = std::chrono::steady_clock::now() + kGenerous;
    while (window->Display().TotalReceive() < 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(window->Display().TotalReceive(), 1u);

    const auto start = std::chrono::steady_clock::now();
    window->Command(IDC_BUTTON_CLOSE); // no event processing before the handler, unlike a click
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_GE(elapsed, 990ms);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "0");
    EXPECT_FALSE(LogLines().back().contains("<=="));
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_FALSE(workers[0]->HasEnded());

    ASSERT_TRUE(ProcessEventsUntil([&] { return workers[0]->HasEnded(); }));
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
    EXPECT_TRUE(LogLines().back().startsWith("1 "));
    EXPECT_TRUE(LogLines().back().contains("<== ID:0x321 "));
    EXPECT_EQ(fake.ReceiveCalls(), 1); // ended without another receive
}

TEST_F(ConnectionTest, ClosingTheWindowWhileConnectedRunsTheCloseSequence)
{
    CreateWindow();
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    window->DestroyWindow();
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(statuses.mid(1), (QStringList{"Wait for thread end.", "Close."}));
    EXPECT_TRUE(IsDisconnectedState());
    fake.ReleaseNoFrame();
    EXPECT_TRUE(workers[0]->WaitForEnd(kGenerous));
}

TEST_F(ConnectionTest, ClosingTheWindowWhileDisconnectedStillDisconnectsOnce)
{
    CreateWindow();
    window->DestroyWindow();
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(statuses, QStringList{"Close."});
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
    EXPECT_EQ(statuses, QStringList{"Close."});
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
    fake.ReleaseFrame(Frame(0x77));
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
    ASSERT_TRUE(ProcessEventsUntil([&] { return LogLines().filter("<==").size() >= 2; }, kGenerous));
    Click(IDC_BUTTON_CLOSE);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(ProcessEventsUntil([&] { return workers[0]->HasEnded(); })); // it may be handing a frame over
    const QRegularExpression heartbeat(
        "^(\\d+) \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d <== ID:0x12345601 IDE:1 RTR:0 DLC:4 DATA: (0x[0-9A-F]{2} ){4}$");
    const QStringList log = LogLines();
    QStringList received = log.filter("<==");
    ASSERT_GE(received.size(), 2) << log.join('\n').toStdString();
    for (int i = 0; i < received.size(); ++i) {
        const QRegularExpressionMatch match = heartbeat.match(received[i]);
        ASSERT_TRUE(match.hasMatch()) << received[i].toStdString();
        EXPECT_EQ(match.captured(1).toInt(), i + 1);
    }
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), QString::number(received.size()));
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
