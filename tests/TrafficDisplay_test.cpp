#include "display/TrafficDisplay.h"
#include "turn/WindowTurn.h"

#include "platform/widgets/Application.h"
#include "platform/Dialog.h"
#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StartWorker.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <ctime>
#include <future>

namespace {

// Today 12:00:00.000 local time, as the wall clock reads it.
platform::WallTime LocalNoon()
{
    std::time_t now = std::time(nullptr);
    std::tm noon{};
    localtime_r(&now, &noon);
    noon.tm_hour = 12;
    noon.tm_min = 0;
    noon.tm_sec = 0;
    // A value of -1 lets mktime decide whether daylight saving time holds at noon. Keeping the
    // flag of the current moment could shift the result by an hour on a day when the clocks
    // change.
    noon.tm_isdst = -1;
    // Converts seconds to microseconds; widening to 64 bits first keeps the product from
    // overflowing.
    return platform::WallTime{int64_t{std::mktime(&noon)} * 1'000'000};
}

FrameEvent Received(uint32_t id)
{
    // The braces leave the frame zeroed, so with the identifier filled in, the line reads IDE:0
    // RTR:0 DLC:0 and ends after "DATA: ".
    FrameEvent event{FrameEvent::Direction::Received, {}, 1, LocalNoon()};
    event.frame.ID = id;
    return event;
}

// The result picks the counter: 1 counts as sent, while 0 and 2 count as send errors in the tests
// below.
FrameEvent Sent(uint32_t id, int result)
{
    FrameEvent event{FrameEvent::Direction::Sent, {}, result, LocalNoon()};
    event.frame.ID = id;
    return event;
}

class TrafficDisplayTest : public ::testing::Test {
protected:
    TrafficDisplayTest() { display.ResetCounters(); } // as window initialisation does

    QString Text(int id) const { return platform::FromControlText(dialog.ItemText(id)); }
    QStringList Log() const
    {
        QStringList lines;
        for (int i = 0; i < dialog.ListCount(IDC_LIST_LOG); ++i)
            lines << platform::FromControlText(dialog.ListText(IDC_LIST_LOG, i));
        return lines;
    }

    // Reports frames with identifiers first, first + 1, ... from a worker thread, one at a time,
    // while this thread runs its event loop until every one of them is shown.
    void ReportFromWorker(uint32_t first, int count, std::chrono::seconds timeout = std::chrono::seconds(20))
    {
        const uint64_t shownAfter = display.TotalReceive() + static_cast<uint64_t>(count);
        auto worker = std::async(std::launch::async, [reporter = display.ReceivedFrames(), first, count] {
            for (int i = 0; i < count; ++i)
                reporter->Report(Received(first + static_cast<uint32_t>(i)));
        });
        ASSERT_TRUE(ProcessEventsUntilFinished(worker, [this] { turn.WindowGone(); }, timeout));
        ASSERT_TRUE(ProcessEventsUntil([&] { return display.TotalReceive() >= shownAfter; }, timeout));
    }

    static QString ReceivedLine(uint64_t count, uint32_t id)
    {
        // Only the digits are put in upper case, so "0x" stays as it is. ReceivedLine(1, 0x34)
        // gives "1 12:00:00:000 <== ID:0x34 IDE:0 RTR:0 DLC:0 DATA: ".
        return QString("%1 12:00:00:000 <== ID:0x%2 IDE:0 RTR:0 DLC:0 DATA: ").arg(count).arg(QString::number(id, 16).toUpper());
    }

    platform::Dialog dialog{MainWindowTemplate()};
    WindowTurn turn{dialog, [] {}};
    TrafficDisplay display{dialog, turn.HandOff()};
};

TEST_F(TrafficDisplayTest, LogKeepsTheLastTwelveLinesOldestOnTop)
{
    for (int i = 1; i <= 13; ++i) {
        display.AppendLogLine("line " + std::to_string(i));
        EXPECT_LE(dialog.ListCount(IDC_LIST_LOG), kLogLines);
    }
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 12);
    EXPECT_EQ(log.front(), "line 2");
    EXPECT_EQ(log.back(), "line 13");
}

TEST_F(TrafficDisplayTest, StatusReplacesThePreviousText)
{
    display.SetStatus("Connect to CAN BUS device success.");
    display.SetStatus("Close.");
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
}

// Sent, failed and received frames each count on their own counter and log their own line.
TEST_F(TrafficDisplayTest, EachFrameEventCountsOnItsCounterAndLogsItsLine)
{
    display.ShowFrame(Sent(0x12, 1));
    display.ShowFrame(Sent(0x12, 1));
    display.ShowFrame(Sent(0x12, 2));
    display.ShowFrame(Received(0x34));
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "2");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "1");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
    // The failure line starts with 1, not 3: it carries the error counter's value, while the two
    // sent lines carry the send counter's.
    EXPECT_EQ(Log(), (QStringList{"1 12:00:00:000 ==> ID:0x12 IDE:0 RTR:0 DLC:0 DATA: ",
                                  "2 12:00:00:000 ==> ID:0x12 IDE:0 RTR:0 DLC:0 DATA: ",
                                  "1 12:00:00:000 ==> Transmit Pending!!!", ReceivedLine(1, 0x34)}));
}

TEST_F(TrafficDisplayTest, ResetCountersStartsEveryCounterAgainAtZero)
{
    display.ShowFrame(Sent(1, 1));
    display.ShowFrame(Sent(1, 0));
    ReportFromWorker(0x100, 1);
    display.ResetCounters();
    for (int id : {IDC_EDIT_TOTAL_SEND, IDC_EDIT_TOTAL_SEND_ERROR, IDC_EDIT_TOTAL_RECEIVE})
        EXPECT_EQ(Text(id), "0") << id;
    EXPECT_EQ(display.TotalReceive(), 0u);
    // Zeroed fields alone would not prove a reset. These frames show that the counts behind them
    // restarted too, since the fields read 1 and not 2.
    display.ShowFrame(Sent(1, 1));
    display.ShowFrame(Sent(1, 0));
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "1");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "1");
}

TEST_F(TrafficDisplayTest, ClearEmptiesLogStatusAndCountersButNotTheFirmwareField)
{
    dialog.SetItemText(IDC_EDIT_FW_VERSION, "200");
    display.SetStatus("Close.");
    display.AppendLogLine("DLL ver 1.3");
    display.ShowFrame(Sent(1, 1));
    display.ShowFrame(Sent(1, 0));
    ReportFromWorker(0x100, 2);
    display.Clear();
    EXPECT_EQ(dialog.ListCount(IDC_LIST_LOG), 0);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "");
    for (int id : {IDC_EDIT_TOTAL_SEND, IDC_EDIT_TOTAL_SEND_ERROR, IDC_EDIT_TOTAL_RECEIVE})
        EXPECT_EQ(Text(id), "0") << id;
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "200");
}

TEST_F(TrafficDisplayTest, WorkerReportsAppearInOrderWithConsecutiveCounts)
{
    ReportFromWorker(0x700, 30);
    EXPECT_EQ(display.TotalReceive(), 30u);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "30");
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 12);
    // Frame n has the identifier 0x700 + n - 1. Of 30 frames the last twelve remain, so the top
    // line has count 19 and identifier 0x700 + 18.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(log[i], ReceivedLine(static_cast<uint64_t>(19 + i), 0x700 + 18 + static_cast<uint32_t>(i)));
}

// A frame reported while the window thread rests after the one before is shown in that one's
// frame, however the rest's end and the frame's end fall: the frame's end takes it in.
TEST_F(TrafficDisplayTest, AFrameReportedDuringTheRestIsShownInTheFrameBeforeIt)
{
    const auto reportFromWorker = [this](uint32_t id) {
        std::async(std::launch::async, [reporter = display.ReceivedFrames(), id] { reporter->Report(Received(id)); }).get();
    };
    const auto shownCount = [this] { return platform::FromControlText(dialog.Peer().Text(IDC_EDIT_TOTAL_RECEIVE)); };
    // A round counts only when the second frame came well within the first one's frame: a machine
    // that stalls this thread for longer makes it a frame of its own, rightly.
    int rounds = 0;
    for (; rounds < 10; ++rounds) {
        // A quiet spell: the rest after the round before is over, the next frame is a short one.
        ProcessEventsFor(platform::WindowHandOff::kRest + std::chrono::milliseconds(50));
        const QString before = shownCount();
        const uint64_t count = display.TotalReceive();
        const auto start = std::chrono::steady_clock::now();
        reportFromWorker(0x10);
        ASSERT_TRUE(ProcessEventsUntil([&] { return display.TotalReceive() == count + 1; }));
        reportFromWorker(0x11);
        const bool inTime = std::chrono::steady_clock::now() - start < platform::Dialog::kHeldFrame / 2;
        ASSERT_TRUE(ProcessEventsUntil([&] { return shownCount() != before; }));
        if (!inTime)
            continue;
        EXPECT_EQ(shownCount(), QString::number(count + 2));
        break;
    }
    EXPECT_LT(rounds, 10) << "no round had the second frame within the first one's frame";
}

// Frames received in one slice of changes, with a sent frame and a status among them: the log
// shows its last twelve lines in the order they came, the sent one in its place.
TEST_F(TrafficDisplayTest, OneSliceOfFramesLogsItsLastTwelveLinesInOrder)
{
    display.AppendLogLine("DLL ver 1.3");
    auto worker = StartWorker([reporter = display.ReceivedFrames(), window = turn.HandOff(), this] {
        for (uint32_t id = 1; id <= 20; ++id) {
            reporter->Report(Received(id));
            if (id == 15)
                window.Post([this] {
                    display.ShowFrame(Sent(0x99, 1));
                    display.SetStatus("status");
                });
        }
    });
    // Every change is queued before the window thread takes any: they are applied as one slice.
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(ProcessEventsUntil([&] { return display.TotalReceive() == 20; }));
    QStringList expected;
    for (uint32_t id = 10; id <= 15; ++id)
        expected << ReceivedLine(id, id);
    expected << "1 12:00:00:000 ==> ID:0x99 IDE:0 RTR:0 DLC:0 DATA: ";
    for (uint32_t id = 16; id <= 20; ++id)
        expected << ReceivedLine(id, id);
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "20");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "1");
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "status");
}

// Clear right after a slice that ended with received frames leaves none of them in the log.
TEST_F(TrafficDisplayTest, ClearAfterASliceLeavesNoLineOfIt)
{
    auto worker = StartWorker([reporter = display.ReceivedFrames(), window = turn.HandOff(), this] {
        for (uint32_t id = 1; id <= 5; ++id)
            reporter->Report(Received(id));
        window.Post([this] { display.Clear(); });
        reporter->Report(Received(0x77));
    });
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(ProcessEventsUntil([&] { return display.TotalReceive() == 1 && dialog.ListCount(IDC_LIST_LOG) > 0; }));
    EXPECT_EQ(Log(), QStringList{ReceivedLine(1, 0x77)});
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
}

// Whatever runs on the window thread while a worker reports (a paint, a read of the field) finds
// the received counter field showing the count of the log's last line.
TEST_F(TrafficDisplayTest, DuringWorkerReportsTheCounterFieldMatchesTheLastLine)
{
    int checks = 0;
    int mismatches = 0;
    QTimer timer;
    // The slot runs on the window thread between other events, so it sees the controls in whatever
    // state the display leaves them when it returns to the event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (dialog.ListCount(IDC_LIST_LOG) == 0)
            return;
        ++checks;
        const QString last = platform::FromControlText(dialog.ListText(IDC_LIST_LOG, dialog.ListCount(IDC_LIST_LOG) - 1));
        // The text before the first space is the line's count.
        mismatches += last.section(' ', 0, 0) == Text(IDC_EDIT_TOTAL_RECEIVE) ? 0 : 1;
    });
    timer.start(0);
    ReportFromWorker(0x100, 20000, std::chrono::seconds(120)); // a busy timer slows the flood down
    timer.stop();
    // Without this, a timer that never found a line in the log would let the test pass with
    // nothing compared.
    EXPECT_GT(checks, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "20000");
}

TEST_F(TrafficDisplayTest, AfterClearDuringTrafficTheNextLineCarriesCountOne)
{
    ReportFromWorker(0x100, 5);
    display.Clear();
    ReportFromWorker(0x200, 1);
    EXPECT_EQ(Log(), QStringList{ReceivedLine(1, 0x200)});
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
}

TEST_F(TrafficDisplayTest, ReportsFromTheWindowThreadApplyAtOnce)
{
    // No event loop runs between the report and the checks, so the report must take effect inside
    // the call itself.
    display.ReceivedFrames()->Report(Received(0x55));
    EXPECT_EQ(Log(), QStringList{ReceivedLine(1, 0x55)});
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "1");
}

TEST_F(TrafficDisplayTest, ReportsAfterTheWindowIsGoneAreDropped)
{
    display.AppendLogLine("DLL ver 1.3");
    auto reporter = display.ReceivedFrames();
    turn.WindowGone();
    auto worker = StartWorker([reporter] { reporter->Report(Received(0x66)); });
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Anything the report could have woken is handled by the time a wake-up woken after it is.
    bool wokenAfter = false;
    const auto later = dialog.MakeWakeUp([&] { wokenAfter = true; });
    later->Wake();
    ASSERT_TRUE(ProcessEventsUntil([&] { return wokenAfter; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Log(), QStringList{"DLL ver 1.3"});
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_RECEIVE), "0");
}

// The close sequence of a window being destroyed still reports on its own status line.
TEST_F(TrafficDisplayTest, WindowThreadChangesStillApplyWhileTheWindowIsBeingDestroyed)
{
    turn.WindowGone();
    display.SetStatus("Close.");
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
}

} // namespace
