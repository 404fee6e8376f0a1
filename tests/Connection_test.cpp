// Open, Close, the close sequence and the receive worker, through the real window on a fake adapter.
#include "connection/Connection.h"

#include "adapterlib/GeneratedSequence.h"
#include "platform/WindowHandOff.h"
#include "platform/WorkerThread.h"
#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ThreadNice.h"
#include "tests/adapterlib/support/BusVariableGuard.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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
    receiverNice = NiceOfThisThread();
    return fakeReceive(message);
}

TEST_F(ConnectionTest, WorkerRunsTwoLevelsAboveTheWindowThreadWhenAllowed)
{
    const int raisedNice = NiceOfARaisedThread();
    static AdapterApi recordingApi;
    recordingApi = fake.Api();
    fakeReceive = recordingApi.Receive_Block;
    recordingApi.Receive_Block = RecordingReceive;
    CreateWindow(recordingApi);
    OpenConnection();
    ASSERT_TRUE(fake.WaitForReceiveCalls(1));
    EXPECT_EQ(receiverNice.load(), raisedNice);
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

// Close under a flood: the worker, waiting for room to hand a frame over while the window thread
// is in the close sequence, does not hold Close up; every frame it took appears afterwards, in
// order, after "Close.".
TEST_F(ConnectionTest, CloseUnderAFloodReturnsSoonAndEveryFrameTakenShowsBeforeClose)
{
    CreateWindow();
    OpenConnection();
    constexpr int kQueued = static_cast<int>(platform::WindowHandOff::kDefaultCapacity);
    constexpr int kFrames = 3 * kQueued;
    for (uint32_t id = 1; id <= kFrames; ++id)
        fake.ReleaseFrame(Frame(id));
    // No event processing here: the worker fills the queue and waits with one more frame in hand.
    ASSERT_TRUE(fake.WaitForReceiveCalls(kQueued + 1, kGenerous));

    const auto start = std::chrono::steady_clock::now();
    window->Command(IDC_BUTTON_CLOSE); // no event processing before the handler, unlike a click
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed, 200ms);
    EXPECT_EQ(statuses, (QStringList{"Connect to CAN BUS device success.", "Wait for thread end.", "Close."}));
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(workers[0]->HasEnded());
    // Frames were left in the fake, so every receive the worker made took one.
    const int taken = fake.ReceiveCalls();
    EXPECT_GT(taken, kQueued);
    EXPECT_LT(taken, kFrames);
    // Every frame taken from the library is shown by the time "Close." is, none after it.
    EXPECT_EQ(window->Display().TotalReceive(), static_cast<uint64_t>(taken));
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), QString::number(taken));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Display().TotalReceive(), static_cast<uint64_t>(taken));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), kLogLines);
    for (int i = 0; i < kLogLines; ++i) {
        const int count = taken - kLogLines + 1 + i;
        EXPECT_TRUE(log[i].startsWith(QString("%1 ").arg(count))) << log[i].toStdString();
        EXPECT_TRUE(log[i].contains(QString("<== ID:0x%1 ").arg(QString::number(count, 16).toUpper())))
            << log[i].toStdString();
    }
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    EXPECT_EQ(fake.ReceiveCalls(), taken); // ended without another receive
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
            fake.ReleaseFrame(Frame(static_cast<uint32_t>(++released)));
        // Queued to the window, not shown: no event processing until the click.
        ASSERT_TRUE(fake.WaitForReceiveCalls(released + 1, kGenerous));
        window->Command(c.button);
        EXPECT_EQ(window->ListCount(IDC_LIST_LOG), c.logLinesAfter) << c.button;
        EXPECT_EQ(window->Display().TotalReceive(), c.receivedAfter) << c.button;
        QCoreApplication::processEvents(); // nothing older comes after the click
        EXPECT_EQ(window->Display().TotalReceive(), c.receivedAfter) << c.button;
        if (c.button == IDC_BUTTON_SEND) {
            EXPECT_TRUE(LogLines().back().contains("==> ID:0x7FF")) << LogLines().back().toStdString();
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
    EXPECT_TRUE(LogLines().back().contains("==> ID:0x7FF")) << LogLines().back().toStdString();
    fake.ReleaseNoFrame(); // the stuck worker ends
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

// A window thread that stalls for 2 s (a modal loop elsewhere, a slow X server, a busy machine)
// while a 1 Mbit/s bus runs at full load: the frames wait in the queue and the adapter's FIFO, and
// every one of them appears.
TEST_F(ConnectionTest, WindowThreadStalledForTwoSecondsAtFullLoadLosesNoFrame)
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

    std::this_thread::sleep_for(2s); // the stall
    ProcessEventsUntil([] { return false; }, 300ms);
    Click(IDC_BUTTON_CLOSE);
    ASSERT_EQ(workers.size(), 1u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return workers[0]->HasEnded(); }, kGenerous));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Display().TotalReceive() == SequenceTap::frames; }, kGenerous));

    EXPECT_EQ(SequenceTap::gaps.load(), 0u);
    EXPECT_EQ(SequenceTap::last - SequenceTap::first + 1, SequenceTap::frames.load());
    // More than the queue to the window thread holds: the stall really was longer than it.
    EXPECT_GT(SequenceTap::frames.load(), 2 * platform::WindowHandOff::kDefaultCapacity);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), QString::number(SequenceTap::frames.load()));
    EXPECT_TRUE(LogLines().back().startsWith(QString::number(SequenceTap::frames.load()) + " "));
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
