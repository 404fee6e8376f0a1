// The traffic record of the real window on the real library's simulated adapter, read back by
// independent readers: python-can's log reader (every line, the frames equal to the window's log
// lines, sent ones as Tx and received ones as Rx), can-utils' log2asc, a reader that knows no
// direction (log2long), and python-can's converter to Vector's ASC and PEAK's TRC files, which
// number CAN1 and CAN2 as 1 and 2; and a 1 Mbit/s bus at full load recorded without a gap.
#include "adapterlib/sim/GeneratedSequence.h"
#include "record/TrafficRecorder.h"
#include "res/resource.h"
#include "tests/support/FifoReader.h"
#include "tests/support/LibraryWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordList.h"
#include "tests/support/TextLines.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int k1Mbit = 15;
constexpr uint32_t kHeartbeatCan1 = 0x12345601;

// One frame as both readers are compared: "ID ext rtr dlc data", the data of remote frames left out.
struct ShownFrame {
    QString frame;
    int millisecondsOfDay; // when it was logged, local time
    QString direction;     // "Tx" for "==>", "Rx" for "<==", as ASC and TRC files and python-can say
};

class TrafficRecordEndToEndTest : public LibraryWindowFixture {
protected:
    void SetUp() override
    {
        std::string error;
        recorder = record::TrafficRecorder::Open(path.toStdString(), error);
        ASSERT_NE(recorder, nullptr) << error;
        record = recorder.get();
    }

    // The log keeps 12 lines: every line it showed is collected here, step by step.
    void CollectLog()
    {
        QStringList now;
        for (int i = 0; i < window->ListCount(IDC_LIST_LOG); ++i)
            now << QString::fromStdString(window->ListText(IDC_LIST_LOG, i));
        const qsizetype last = logged.isEmpty() ? -1 : now.lastIndexOf(logged.last());
        ASSERT_TRUE(logged.isEmpty() || last >= 0) << "more than 12 lines between two looks at the log";
        logged << now.mid(last + 1);
    }

    void Send(const char* id, int ide, int rtr, int dlc, const QStringList& data)
    {
        window->SetItemText(IDC_EDIT_MESSAGE_ID, id);
        window->ComboSetCurSel(IDC_COMBO_MESSAGE_IDE, ide);
        window->ComboSetCurSel(IDC_COMBO_MESSAGE_RTR, rtr);
        window->ComboSetCurSel(IDC_COMBO_MESSAGE_DLC, dlc);
        for (int i = 0; i < 8; ++i)
            window->SetItemText(IDC_EDIT_DATA0 + i, i < data.size() ? data[i].toStdString() : "0");
        const uint64_t sentBefore = std::stoull(window->ItemText(IDC_EDIT_TOTAL_SEND));
        window->Command(IDC_BUTTON_SEND);
        EXPECT_EQ(std::stoull(window->ItemText(IDC_EDIT_TOTAL_SEND)), sentBefore + 1) << "sent: " << id;
        CollectLog();
    }

    // The peer answers a remote frame with a data frame of its ID.
    void SendRemoteAndAwaitAnswer(const char* id, int ide, int dlc)
    {
        const qsizetype before = logged.size();
        Send(id, ide, 1, dlc, {});
        const QString answer = QString(" <== ID:0x%1 IDE:%2 RTR:0 DLC:%3 ").arg(id).arg(ide).arg(dlc);
        EXPECT_TRUE(ProcessEventsUntil([&] {
            CollectLog();
            return !logged.mid(before).filter(answer).isEmpty();
        })) << "no answer to the remote frame " << id;
    }

    // The frames of the collected log lines, in order.
    std::vector<ShownFrame> LoggedFrames() const
    {
        static const QRegularExpression frameLine(
            R"(^\d+ (\d\d):(\d\d):(\d\d):(\d\d\d) (==>|<==) ID:0x([0-9A-F]+) IDE:(\d) RTR:(\d) DLC:(\d+) DATA: ((?:0x[0-9A-F]{2} )*)$)");
        std::vector<ShownFrame> frames;
        for (const QString& line : logged) {
            const QRegularExpressionMatch m = frameLine.match(line);
            if (!m.hasMatch())
                continue; // "DLL ver 1.3"
            const bool remote = m.captured(8) == "1";
            QString data = m.captured(10);
            data.remove("0x").remove(' ');
            frames.push_back({QString("%1 %2 %3 %4 %5")
                                  .arg(m.captured(6), m.captured(7), m.captured(8), m.captured(9),
                                       remote ? QString() : data),
                              ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 1000 +
                                  m.captured(4).toInt(),
                              m.captured(5) == "==>" ? "Tx" : "Rx"});
        }
        return frames;
    }

    // The record as python-can's log reader sees it: one "channel frame timestamp direction" line
    // per message.
    QStringList ReadWithPythonCan() const
    {
        const char* script = R"(
import can, sys
for m in can.LogReader(sys.argv[1]):
    data = "" if m.is_remote_frame else bytes(m.data).hex().upper()
    print(m.channel, "%X" % m.arbitration_id, int(m.is_extended_id), int(m.is_remote_frame), m.dlc, data,
          "%.6f" % m.timestamp, "Rx" if m.is_rx else "Tx")
)";
        QProcess python;
        python.start(QStringLiteral(SYSTEM_PYTHON3), {"-c", script, path});
        EXPECT_TRUE(python.waitForFinished(60'000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList RecordLines() const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("walkthrough.log");
    std::unique_ptr<record::TrafficRecorder> recorder;
    QStringList logged;
};

// The simulated peer's generated frames, received, each once and in the order sent: their
// sequence numbers only go up.
void ExpectEachOnceInTheOrderSent(const QStringList& lines)
{
    uint64_t previous = 0;
    for (const QString& line : lines) {
        ASSERT_TRUE(line.endsWith(" R")) << line.toStdString();
        const QString data = line.section('#', 1).section(' ', 0, 0);
        ASSERT_EQ(data.size(), 16) << line.toStdString();
        CAN_Message message{};
        message.DLC = 8;
        for (int i = 0; i < 8; ++i)
            message.Data[i] = static_cast<uint8_t>(data.mid(i * 2, 2).toUInt(nullptr, 16));
        const uint64_t sequence = generatedSequenceOf(message);
        ASSERT_GT(sequence, previous) << line.toStdString();
        previous = sequence;
    }
}

// A record line's time, "(seconds.microseconds)", as the log shows it: local time of day in ms.
int MillisecondsOfDay(const QString& recordLine)
{
    const QStringList parts = recordLine.mid(1, recordLine.indexOf(')') - 1).split('.');
    const qint64 milliseconds = parts[0].toLongLong() * 1000 + parts[1].toLongLong() / 1000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds).time().msecsSinceStartOfDay();
}

// What a program writes to standard output; it must succeed.
QString OutputOf(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString TextOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(file.readAll());
}

// The frame lines of an ASC file (can-utils' log2asc, python-can's converter), as
// "channel direction" in order: "1 Tx", "2 Rx", ...
QStringList AscFrames(const QString& asc)
{
    static const QRegularExpression frame(R"(^\s*\d+\.\d+ (\d+)\s+[0-9A-F]+x?\s+(Rx|Tx)\s+[dr] \d)");
    QStringList frames;
    for (const QString& line : asc.split('\n')) {
        if (const QRegularExpressionMatch m = frame.match(line); m.hasMatch())
            frames << m.captured(1) + " " + m.captured(2);
    }
    return frames;
}

TEST_F(TrafficRecordEndToEndTest, AWalkthroughIsReadBackByPythonCanAndLog2ascAsTheLogShowedIt)
{
    Open("sim");
    CollectLog();
    Send("123", 0, 0, 2, {"11", "22", "33"});
    Send("1ABCDEF0", 1, 0, 8, {"01", "23", "45", "67", "89", "AB", "CD", "EF"});
    Send("7FF", 0, 0, 0, {"55"});
    Send("0", 0, 0, 8, {"FF", "FE", "FD", "FC", "FB", "FA", "F9", "F8"});
    SendRemoteAndAwaitAnswer("123", 0, 2);
    SendRemoteAndAwaitAnswer("1ABCDEF0", 1, 8);
    SendRemoteAndAwaitAnswer("321", 0, 0);
    // The peer's heartbeat: an extended data frame, DLC 4.
    const QString heartbeat = QString(" <== ID:0x%1 IDE:1 RTR:0 DLC:4 ").arg(kHeartbeatCan1, 0, 16).toUpper();
    EXPECT_TRUE(ProcessEventsUntil([&] {
        CollectLog();
        return std::any_of(logged.begin(), logged.end(), [&](const QString& l) { return l.toUpper().contains(heartbeat); });
    }));
    window->Command(IDC_BUTTON_CLOSE);
    ProcessEventsUntil([] { return false; }, 300ms); // a last frame handed over
    CollectLog();
    const std::size_t framesOnCan1 = LoggedFrames().size();
    // Then the second bus: its frames carry its own name.
    window->ComboSetCurSel(IDC_COMBO_CHANNEL, 1);
    window->Command(IDC_BUTTON_OPEN);
    ASSERT_EQ(Status(), "Connect to CAN BUS device success.");
    Send("456", 0, 0, 1, {"44"});
    SendRemoteAndAwaitAnswer("456", 0, 1);
    window->Command(IDC_BUTTON_CLOSE);
    ProcessEventsUntil([] { return false; }, 300ms);
    CollectLog();
    ASSERT_TRUE(recorder->Flush(20s)); // Close asks for the file to be written, without waiting
    EXPECT_EQ(RecordLines().size(), static_cast<qsizetype>(LoggedFrames().size()));
    recorder->Close();

    const std::vector<ShownFrame> shown = LoggedFrames();
    ASSERT_GT(shown.size(), framesOnCan1 + 1);
    // The channel and the direction each reader is to give the frame the log shows at `i`.
    const auto onCan1 = [&](std::size_t i) { return i < framesOnCan1; };
    QStringList channelAndDirection;
    for (std::size_t i = 0; i < shown.size(); ++i)
        channelAndDirection << QString(onCan1(i) ? "1 " : "2 ") + shown[i].direction;
    ASSERT_TRUE(channelAndDirection.contains("1 Tx") && channelAndDirection.contains("1 Rx") &&
                channelAndDirection.contains("2 Tx") && channelAndDirection.contains("2 Rx"));

    const QStringList read = ReadWithPythonCan();
    ASSERT_EQ(read.size(), RecordLines().size()) << "python-can reads every line";
    ASSERT_EQ(read.size(), static_cast<qsizetype>(shown.size()));
    // The record is written where the log is: the same frames in the same order, each with the
    // very instant its log line shows, sent by this program or received.
    const QStringList recordLines = RecordLines();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QStringList fields = read[static_cast<qsizetype>(i)].split(' ');
        ASSERT_EQ(fields.size(), 8) << read[static_cast<qsizetype>(i)].toStdString();
        EXPECT_EQ(fields[0], onCan1(i) ? "can0" : "can1") << i;
        EXPECT_EQ(fields.mid(1, 5).join(' '), shown[i].frame) << i;
        EXPECT_EQ(fields[7], shown[i].direction) << i << ": " << recordLines[static_cast<qsizetype>(i)].toStdString();
        EXPECT_EQ(MillisecondsOfDay(recordLines[static_cast<qsizetype>(i)]), shown[i].millisecondsOfDay)
            << recordLines[static_cast<qsizetype>(i)].toStdString();
    }
    // Standard, extended, remote, DLC 0 and DLC 8 frames were all there.
    for (const char* frame : {"123 0 0 2 1122", "1ABCDEF0 1 0 8 0123456789ABCDEF", "7FF 0 0 0 ",
                              "0 0 0 8 FFFEFDFCFBFAF9F8", "123 0 1 2 ", "1ABCDEF0 1 1 8 ", "321 0 1 0 "})
        EXPECT_TRUE(read.filter(QString(" ") + frame + (QString(frame).endsWith(' ') ? "" : " ")).size() >= 1)
            << "missing: " << frame;

    // can-utils: log2asc, told the interfaces in channel order, marks each frame as python-can
    // does; log2long, which knows no direction, reads every frame as it is.
    const QString asc = QDir(dir.path()).filePath("walkthrough.asc");
    OutputOf("log2asc", {"-I", path, "-O", asc, "can0", "can1"});
    EXPECT_EQ(AscFrames(TextOf(asc)), channelAndDirection);
    QStringList longFrames;
    for (const QString& line : OutputOf("log2long", {}, TextOf(path).toLatin1()).split('\n', Qt::SkipEmptyParts))
        longFrames << line.section(')', 1).simplified().section(' ', 0, 2); // "can0 123 [2]"
    ASSERT_EQ(longFrames.size(), static_cast<qsizetype>(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QStringList frame = shown[i].frame.split(' '); // ID IDE RTR DLC data
        EXPECT_EQ(longFrames[static_cast<qsizetype>(i)],
                  QString("%1 %2 [%3]").arg(onCan1(i) ? "can0" : "can1", frame[0].rightJustified(frame[1] == "1" ? 8 : 3, '0'), frame[3]));
    }

    // python-can's converter: in Vector's ASC and PEAK's TRC files, as in the vendors' tools, CAN1
    // is channel 1 and CAN2 channel 2. Its TRC writer leaves remote frames out.
    const QString converted = QDir(dir.path()).filePath("converted");
    OutputOf(QStringLiteral(SYSTEM_PYTHON3), {"-m", "can.logconvert", path, converted + ".asc"});
    EXPECT_EQ(AscFrames(TextOf(converted + ".asc")), channelAndDirection);
    OutputOf(QStringLiteral(SYSTEM_PYTHON3), {"-m", "can.logconvert", path, converted + ".trc"});
    static const QRegularExpression trcFrame(R"(^\s*\d+\s+\d+\.\d+ DT\s+(\d+)\s+[0-9A-F]+ (Rx|Tx) )");
    QStringList trcFrames;
    for (const QString& line : TextOf(converted + ".trc").split('\n')) {
        if (const QRegularExpressionMatch m = trcFrame.match(line); m.hasMatch())
            trcFrames << m.captured(1) + " " + m.captured(2);
    }
    QStringList dataFrames;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].frame.section(' ', 2, 2) == "0")
            dataFrames << channelAndDirection[static_cast<qsizetype>(i)];
    }
    EXPECT_EQ(trcFrames, dataFrames);
}

TEST_F(TrafficRecordEndToEndTest, AFullyLoaded1MbitBusIsRecordedFrameForFrame)
{
    Open("sim:load=100,peer=1000");
    window->ComboSetCurSel(IDC_COMBO_SPEED, k1Mbit);
    window->Command(IDC_BUTTON_SET_SPEED);
    ProcessEventsUntil([] { return false; }, 2s);
    window->Command(IDC_BUTTON_CLOSE);
    ProcessEventsUntil([] { return false; }, 300ms); // a last frame handed over
    const uint64_t received = window->Display().TotalReceive();
    recorder->Close();

    const QStringList lines = RecordLines();
    ASSERT_GT(received, 1000u) << "the bus carried traffic";
    ASSERT_EQ(static_cast<uint64_t>(lines.size()), received) << "every frame the window counted";
    ExpectEachOnceInTheOrderSent(lines);
}

// `--record - | sleep 40` during a flood: the reader takes nothing for a while. The window goes on
// showing and counting every frame, Close answers, and the record leaves frames out, counts them
// and says so once; what it has is in order.
TEST_F(TrafficRecordEndToEndTest, AReaderThatStallsDuringAFloodLeavesTheWindowShowingEveryFrame)
{
    const std::string fifo = path.toStdString() + ".fifo";
    FifoReader reader(fifo);
    std::string error;
    recorder = record::TrafficRecorder::Open(fifo, error, record::RecordLimits{.queuedFrames = 10000});
    ASSERT_NE(recorder, nullptr) << error;
    record = recorder.get();
    RecordList<std::string> notices;
    recorder->SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    Open("sim:flood");
    EXPECT_TRUE(ProcessEventsUntil([&] { return recorder->FramesLeftOut() > 0; }));
    window->Command(IDC_BUTTON_CLOSE);
    EXPECT_EQ(Status(), "Close.");
    ProcessEventsUntil([] { return false; }, 300ms); // a last frame handed over
    const uint64_t received = window->Display().TotalReceive();
    EXPECT_EQ(recorder->FramesRecorded(record::Direction::Received), received) << "every frame the window counted";
    const uint64_t leftOut = recorder->FramesLeftOut();
    EXPECT_GT(leftOut, 0u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices.back().find("is incomplete from frame "), std::string::npos) << notices.back();

    reader.StartReading();
    recorder->Close();
    QStringList lines;
    for (const std::string& line : SplitLines(reader.Text()))
        lines << QString::fromStdString(line);
    EXPECT_EQ(static_cast<uint64_t>(lines.size()), received - leftOut);
    ExpectEachOnceInTheOrderSent(lines);
    EXPECT_NE(recorder->Incomplete().find(" lacks " + std::to_string(leftOut) + " of its " + std::to_string(received)),
              std::string::npos)
        << recorder->Incomplete();
}

} // namespace
