// The traffic record: its line format, the writer (order, nothing lost across threads, lines in
// the file without waiting for Close), failures reported, and the program's hooks.
#include "record/RecordLine.h"
#include "record/TrafficRecorder.h"
#include "tests/support/FifoReader.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kHangGuard = 20s; // waits that only guard against a hang

// The DLC is taken as given and never derived from data, so a case can claim more or fewer bytes
// than it supplies: DLC 2 with three bytes, or DLC 15 with eight. Bytes past the eighth are
// ignored, and bytes not supplied stay zero from the empty initialiser.
CAN_Message Frame(uint32_t id, uint16_t ide, uint16_t rtr, uint16_t dlc, std::vector<uint8_t> data = {})
{
    CAN_Message frame{};
    frame.ID = id;
    frame.IDE = ide;
    frame.RTR = rtr;
    frame.DLC = dlc;
    for (std::size_t i = 0; i < data.size() && i < 8; ++i)
        frame.Data[i] = data[i];
    return frame;
}

// WallTime counts microseconds here, and the integer division cuts instead of rounding: 999999999
// ns becomes 999999 us, so a time never spills into the next second. The largest case,
// 9223372036854 s and 775807000 ns, gives 9223372036854775807, the exact top of a signed 64-bit
// count; anything later would overflow.
platform::WallTime At(int64_t seconds, int64_t nanoseconds)
{
    return platform::WallTime{seconds * 1'000'000 + nanoseconds / 1000};
}

const std::vector<uint8_t> kEightBytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr auto kSent = record::Direction::Sent;
constexpr auto kReceived = record::Direction::Received;

// --- the line format ------------------------------------------------------------------------------

struct LineCase {
    const char* what;
    // Seconds and nanoseconds, turned into a WallTime by At only when the test runs.
    // Sub-microsecond digits can therefore be given, to show that they are cut.
    timespec time;
    const char* interface;
    CAN_Message frame;
    record::Direction direction;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class RecordLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RecordLineTest, IsCandumpsFileFormat)
{
    const LineCase& c = GetParam();
    // The text already in the string must survive: the function appends to its argument, and a
    // version that cleared or assigned it would fail every case.
    std::string out = "kept|";
    record::AppendRecordLine(out, At(c.time.tv_sec, c.time.tv_nsec), c.interface, c.frame, c.direction);
    EXPECT_EQ(out, std::string("kept|") + c.line);
}

// The frames disagree with themselves on purpose. Three bytes with DLC 2 print as 1122, because
// the DLC decides; DLC 15 prints eight bytes; a remote frame shows its length but never its data.
// A standard ID keeps its low 11 bits, so 0xFFFFF923 prints as 123. Padding sets a minimum width
// only: 5 s becomes 0000000005, while eleven digits stay eleven.
INSTANTIATE_TEST_SUITE_P(
    Frames, RecordLineTest,
    ::testing::Values(
        LineCase{"standard data", {1700000000, 123456000}, "CAN1", Frame(0x123, 0, 0, 2, {0x11, 0x22, 0x33}),
                 kSent, "(1700000000.123456) CAN1 123#1122 T\n"},
        LineCase{"standard, short ID padded to 3 digits", {1700000000, 0}, "CAN2", Frame(0x5, 0, 0, 1, {0xA0}),
                 kReceived, "(1700000000.000000) CAN2 005#A0 R\n"},
        LineCase{"extended, 8 digits", {1700000000, 999999999}, "CAN1", Frame(0x1ABCDEF0, 1, 0, 8, kEightBytes),
                 kSent, "(1700000000.999999) CAN1 1ABCDEF0#0123456789ABCDEF T\n"},
        LineCase{"extended, small ID padded", {1700000000, 1000}, "CAN1", Frame(0x7F, 1, 0, 0),
                 kReceived, "(1700000000.000001) CAN1 0000007F# R\n"},
        LineCase{"DLC 0", {1700000000, 0}, "CAN1", Frame(0x7FF, 0, 0, 0, kEightBytes),
                 kSent, "(1700000000.000000) CAN1 7FF# T\n"},
        LineCase{"DLC above 8: 8 bytes", {1700000000, 0}, "CAN1", Frame(0x100, 0, 0, 15, kEightBytes),
                 kReceived, "(1700000000.000000) CAN1 100#0123456789ABCDEF R\n"},
        LineCase{"remote, length 0", {1700000000, 0}, "CAN1", Frame(0x123, 0, 1, 0, kEightBytes),
                 kSent, "(1700000000.000000) CAN1 123#R T\n"},
        LineCase{"remote with its length, no data", {1700000000, 0}, "CAN1", Frame(0x123, 0, 1, 2, kEightBytes),
                 kReceived, "(1700000000.000000) CAN1 123#R2 R\n"},
        LineCase{"extended remote", {1700000000, 0}, "CAN2", Frame(0x12345678, 1, 1, 8),
                 kSent, "(1700000000.000000) CAN2 12345678#R8 T\n"},
        LineCase{"remote, DLC above 8 counts as 8", {1700000000, 0}, "CAN1", Frame(0x123, 0, 1, 12),
                 kReceived, "(1700000000.000000) CAN1 123#R8 R\n"},
        LineCase{"bits beyond the ID's width are not shown", {1700000000, 0}, "CAN1", Frame(0xFFFFF923, 0, 0, 0),
                 kSent, "(1700000000.000000) CAN1 123# T\n"},
        LineCase{"early seconds padded to 10 digits", {5, 42000}, "CAN1", Frame(0x1, 0, 0, 0),
                 kReceived, "(0000000005.000042) CAN1 001# R\n"},
        LineCase{"ten digits of seconds in full", {9000000000, 0}, "can0", Frame(0x1, 0, 0, 0),
                 kSent, "(9000000000.000000) can0 001# T\n"},
        LineCase{"eleven digits of seconds, none cut", {10000000000, 0}, "can0", Frame(0x1, 0, 0, 0),
                 kSent, "(10000000000.000000) can0 001# T\n"},
        LineCase{"the longest: the clock's last instant, a long name, every field full", {9223372036854, 775807000},
                 "an-interface-named-at-length-0123456789", Frame(0x1FFFFFFF, 1, 0, 8, kEightBytes), kSent,
                 "(9223372036854.775807) an-interface-named-at-length-0123456789 1FFFFFFF#0123456789ABCDEF T\n"}));

TEST(InterfaceName, NamesTheChannels)
{
    // The names count from zero while the channel constants count from one.
    EXPECT_EQ(record::InterfaceName(kChannelCan1), "can0");
    EXPECT_EQ(record::InterfaceName(kChannelCan2), "can1");
}

// --- the recorder -----------------------------------------------------------------------------------

class TrafficRecorderTest : public ::testing::Test {
protected:
    // A failed open is reported with its reason but does not end the test, since ASSERT macros
    // cannot be used in a function that returns a value. The caller then gets null, so a test that
    // wants to stop there has to assert on the pointer itself.
    std::unique_ptr<record::TrafficRecorder> OpenRecord()
    {
        std::string error;
        auto recorder = record::TrafficRecorder::Open(path, error);
        EXPECT_NE(recorder, nullptr) << error;
        EXPECT_EQ(error, "");
        return recorder;
    }

    // Has to stay declared before path, whose initialiser reads it: members are initialised in
    // declaration order. The folder and what is in it are removed when the fixture is destroyed,
    // after the recorder local to a test is gone.
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("record.log").toStdString();
};

TEST_F(TrafficRecorderTest, KeepsEveryFrameOfEveryThreadInItsOrder)
{
    auto recorder = OpenRecord();
    constexpr uint32_t kPerThread = 30000; // a few batches each
    // Each thread counts up from its own base. 30000 is 0x7530, so the ranges from 0x1000000 and
    // 0x2000000 cannot meet and an ID alone tells which thread recorded it. Extended frames keep
    // every ID at eight digits, which the fixed offsets below rely on.
    auto writeFrames = [&](record::Direction direction, uint32_t base) {
        for (uint32_t i = 0; i < kPerThread; ++i)
            recorder->Record(Frame(base + i, 1, 0, 0), direction, At(1700000000, 0));
    };
    std::thread sender(writeFrames, record::Direction::Sent, 0x1000000);
    std::thread receiver(writeFrames, record::Direction::Received, 0x2000000);
    sender.join();
    receiver.join();
    // Close comes after both joins because frames recorded after it are dropped, and before the
    // counts and the file are read because it writes out what is still queued.
    recorder->Close();

    EXPECT_EQ(recorder->LinesWritten(), 2 * kPerThread);
    EXPECT_EQ(recorder->FramesRecorded(record::Direction::Sent), kPerThread);
    EXPECT_EQ(recorder->FramesRecorded(record::Direction::Received), kPerThread);
    // The next ID due from the sender and from the receiver. The two threads may interleave in any
    // way, but within each one a lost, repeated or swapped frame breaks the count at once.
    std::vector<uint32_t> next{0x1000000, 0x2000000};
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2 * kPerThread);
    for (const std::string& line : lines) {
        // The ID starts at index 25: the bracketed time takes 19 characters, then come a space,
        // the four of can0 and another space. A longer interface name or an eleventh digit of
        // seconds would shift it.
        const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(25, 8), nullptr, 16));
        const bool received = id >= 0x2000000;
        uint32_t& expected = next[received ? 1 : 0];
        ASSERT_EQ(id, expected) << line;
        ASSERT_EQ(line.substr(line.size() - 2), received ? " R" : " T") << "the direction of its own frame";
        ++expected;
    }
}

TEST_F(TrafficRecorderTest, LinesReachTheFileWithoutClose)
{
    auto recorder = OpenRecord();
    recorder->Record(Frame(0x123, 0, 0, 1, {0x42}), record::Direction::Sent, At(1700000000, 5000));
    // The writer's own rounds put it there; nobody asks.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    // Polls the file, because calling Flush or Close here would hide a writer that acts only when
    // asked. On a timeout the loop just ends and the comparison below fails with what the file
    // holds.
    while (ReadLines(path).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(1700000000.000005) can0 123#42 T"});

    recorder->Record(Frame(0x124, 0, 0, 0), record::Direction::Received, At(1700000001, 0));
    EXPECT_TRUE(recorder->Flush(kHangGuard));
    EXPECT_EQ(ReadLines(path).size(), 2u) << "Flush returns once the lines are in the file";
    EXPECT_EQ(recorder->LinesWritten(), 2u);
}

// A line carries the name in force when its frame was recorded, not when it is written: nothing is
// flushed between the changes, so several of these frames may still be queued when the name
// changes. Until the first SetInterface the name is can0.
TEST_F(TrafficRecorderTest, NamesTheInterfaceOfEachFrame)
{
    auto recorder = OpenRecord();
    recorder->Record(Frame(0x1, 0, 0, 0), record::Direction::Sent, At(1, 0));
    recorder->SetInterface("can1");
    recorder->Record(Frame(0x2, 0, 0, 0), record::Direction::Sent, At(2, 0));
    recorder->SetInterface("vcan7");
    recorder->Record(Frame(0x3, 0, 0, 0), record::Direction::Sent, At(3, 0));
    recorder->SetInterface("can0");
    recorder->Record(Frame(0x4, 0, 0, 0), record::Direction::Sent, At(4, 0));
    recorder->Close();
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{
                                   "(0000000001.000000) can0 001# T", "(0000000002.000000) can1 002# T",
                                   "(0000000003.000000) vcan7 003# T", "(0000000004.000000) can0 004# T"}));
}

// Longer than a line of the record: written over in place, its end would stay behind.
const std::string kEarlierRecord = "(1600000000.000000) can0 12345678#0011223344556677 R\nan earlier record\n";

// The program begins the record once its window exists: until then a file it would replace (a
// record kept from yesterday) is as it was, whatever ends the program before.
TEST_F(TrafficRecorderTest, AnEarlierFileStaysAsItWasUntilTheRecordBegins)
{
    // The temporary stream is destroyed at the end of the statement, so the text is in the file
    // before the recorder opens it.
    std::ofstream(path) << kEarlierRecord;
    auto recorder = OpenRecord();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(ReadWholeFile(path), kEarlierRecord);
    recorder->Begin();
    EXPECT_EQ(ReadWholeFile(path), "") << "emptied as the record begins";
    recorder->Record(Frame(0x1, 0, 0, 0), record::Direction::Received, At(1, 0));
    recorder->Begin(); // once only: the line stays
    recorder->Close();
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(0000000001.000000) can0 001# R"});
    EXPECT_EQ(recorder->Incomplete(), "");
}

TEST_F(TrafficRecorderTest, EmptiesAnEarlierFileAndDropsFramesAfterClose)
{
    std::ofstream(path) << kEarlierRecord;
    auto recorder = OpenRecord();
    // Nothing calls Begin in this test: recording a frame and closing is enough to replace the
    // earlier text. The frame after Close leaves no line and does not make the record incomplete,
    // and a second Close changes nothing.
    recorder->Record(Frame(0x1, 0, 0, 0), record::Direction::Sent, At(1, 0));
    recorder->Close();
    recorder->Record(Frame(0x2, 0, 0, 0), record::Direction::Sent, At(2, 0));
    recorder->Close();
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(0000000001.000000) can0 001# T"});
    EXPECT_EQ(recorder->Incomplete(), "");
}

// Two records in one file would write over each other's lines: while one has it, another is
// refused, in this process as in another; once it is closed the file is free again. The null
// device takes any number.
TEST_F(TrafficRecorderTest, AFileAnotherRecordHasIsRefused)
{
    std::ofstream(path) << kEarlierRecord;
    auto first = OpenRecord();
    ASSERT_NE(first, nullptr);
    std::string error;
    EXPECT_EQ(record::TrafficRecorder::Open(path, error), nullptr);
    EXPECT_EQ(error, "cannot write the traffic record to \"" + path + "\": another instance of this program is recording to it");
    EXPECT_EQ(ReadWholeFile(path), kEarlierRecord) << "the refused one touched nothing";
    first->Begin();
    first->Record(Frame(0x1, 0, 0, 0), record::Direction::Sent, At(1, 0));
    first->Close();
    first.reset();
    auto next = OpenRecord();
    EXPECT_NE(next, nullptr) << "free once closed";

    // Both recorders are held at the same time, which is the point: were the first destroyed
    // before the second open, this would not show that the device can be shared.
    auto null1 = record::TrafficRecorder::Open("/dev/null", error);
    auto null2 = record::TrafficRecorder::Open("/dev/null", error);
    EXPECT_NE(null1, nullptr);
    EXPECT_NE(null2, nullptr) << error;
}

TEST_F(TrafficRecorderTest, RecordsToStandardOutput)
{
    // Text GoogleTest has buffered must leave before descriptor 1 is redirected, or it would end
    // up in the file and be compared as part of the record.
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the redirection, so that a failure here returns with standard output still in
    // its place.
    ASSERT_GE(file, 0);
    dup2(file, STDOUT_FILENO);
    ::close(file);
    {
        // The block ends the recorder's life while descriptor 1 is still the file; only then is
        // the saved output put back.
        std::string error;
        auto recorder = record::TrafficRecorder::Open("-", error);
        ASSERT_NE(recorder, nullptr) << error;
        recorder->Record(Frame(0x321, 0, 0, 1, {0x7E}), record::Direction::Received, At(1700000000, 0));
        recorder->Close();
    }
    dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(1700000000.000000) can0 321#7E R"});
}

struct UnwritableCase {
    std::string path;
    std::string error;
};

class UnwritableRecordTest : public ::testing::TestWithParam<UnwritableCase> {};

// The path is quoted as every echoed value is: no terminal escape, no line break reaches the terminal.
TEST_P(UnwritableRecordTest, IsRefusedAtOpenWithTheReason)
{
    std::string error;
    EXPECT_EQ(record::TrafficRecorder::Open(GetParam().path, error), nullptr);
    EXPECT_EQ(error, GetParam().error);
}

// In a message an escape byte turns into \x1b, a line break into \n and a quote gets a backslash.
// Long paths are cut after 4096 characters and marked with three dots: the leading folder part
// takes 13 of them, which leaves 4083 of the 5000 letters. The other paths each reach a different
// system error: a missing folder, a folder as the target, a plain file used as a folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnwritableRecordTest,
    ::testing::Values(
        UnwritableCase{"/nonexistent-folder/record.log",
                       "cannot write the traffic record to \"/nonexistent-folder/record.log\": No such file or directory"},
        UnwritableCase{"/", "cannot write the traffic record to \"/\": Is a directory"},
        UnwritableCase{"/etc/passwd/record.log", "cannot write the traffic record to \"/etc/passwd/record.log\": Not a directory"},
        UnwritableCase{"nodir\x1b[31mRED/x\n\"y\"",
                       "cannot write the traffic record to \"nodir\\x1b[31mRED/x\\n\\\"y\\\"\": No such file or directory"},
        UnwritableCase{"/nonexistent/" + std::string(5000, 'a'),
                       "cannot write the traffic record to \"/nonexistent/" + std::string(4096 - 13, 'a') +
                           "...\": File name too long"}));

// The record's own messages name the file as the refusals do.
TEST_F(TrafficRecorderTest, ItsMessagesNameTheFileEscaped)
{
    // The link joins two things: a name with control characters (\a is byte 07, hence \x07 in the
    // message) and a device that opens normally but fails each write as a full disk would. So the
    // message tested comes from a running record and not from Open.
    const std::string link = QDir(dir.path()).filePath("full\x1b]0;PWNED\a.log").toStdString();
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    std::string error;
    auto recorder = record::TrafficRecorder::Open(link, error);
    ASSERT_NE(recorder, nullptr) << error;
    recorder->Record(Frame(0x1, 0, 0, 0), record::Direction::Sent, At(1, 0));
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    recorder->Close();
    EXPECT_EQ(recorder->Incomplete(), "The traffic record to \"" + dir.path().toStdString() +
                                          "/full\\x1b]0;PWNED\\x07.log\" stopped: No space left on device (0 lines written).");
}

TEST(TrafficRecorderFailure, AFullDiskStopsTheRecordWithAMessageOnce)
{
    std::string error;
    auto recorder = record::TrafficRecorder::Open("/dev/full", error);
    ASSERT_NE(recorder, nullptr) << error;
    std::atomic<int> calls{0};
    std::string message;
    // Set before the first frame, because the failure is told only once and a handler set later
    // could miss it.
    recorder->SetNoticeHandler([&](const std::string& text) {
        message = text;
        ++calls;
    });
    recorder->Record(Frame(0x1, 0, 0, 0), record::Direction::Sent, At(1, 0));
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    // The Flush above has already returned false, so the failure is known by now and this frame is
    // dropped without being counted. Recorded before that Flush, it might still have been accepted
    // and the last check would see 2.
    recorder->Record(Frame(0x2, 0, 0, 0), record::Direction::Sent, At(2, 0));
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    recorder->Close();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message, "The traffic record to \"/dev/full\" stopped: No space left on device (0 lines written).");
    EXPECT_EQ(recorder->Incomplete(), message);
    EXPECT_EQ(recorder->FramesRecorded(record::Direction::Sent), 1u) << "frames after the failure are dropped";
}

// A reader that goes away is a write error, not the end of the program (SIGPIPE).
TEST(TrafficRecorderFailure, AReaderThatGoesAwayStopsTheRecordWithAMessage)
{
    // Besides keeping the record apart from other output, this stops buffered test text from being
    // written later into a pipe without a reader, which would raise SIGPIPE in the test itself.
    std::fflush(stdout);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedOut = dup(STDOUT_FILENO);
    // Once the original is closed, descriptor 1 is the pipe's only write end. With the read end
    // closed as well, the first write fails with a broken pipe.
    dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[1]);
    ::close(pipeEnds[0]); // nobody reads
    std::string error;
    auto recorder = record::TrafficRecorder::Open("-", error);
    ASSERT_NE(recorder, nullptr) << error;
    recorder->Record(Frame(0x1, 0, 0, 0), record::Direction::Sent, At(1, 0));
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    recorder->Close();
    dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(recorder->Incomplete(), "The traffic record to standard output stopped: Broken pipe (0 lines written).");
}

// --- readers that do not keep up, FIFOs, terminals, a disk that fills -------------------------------

uint32_t IdOf(const std::string& line)
{
    // Only for extended frames under a four-character interface name: the eight hex digits at
    // index 25 are the ID. "(0000000001.000000) can0 0000002A# R" gives 42. A standard ID has
    // three digits, so the slice would take in what follows it.
    return static_cast<uint32_t>(std::stoul(line.substr(25, 8), nullptr, 16));
}

// The reader stalls: the record leaves frames out instead of growing, says so once, and says at
// the end how many it lacks. What it has is every frame up to the first one left out.
TEST_F(TrafficRecorderTest, AReaderThatStallsGetsAnIncompleteRecordNeverAnEndlessQueue)
{
    const std::string fifo = path + ".fifo";
    // Must exist before Open, which refuses a FIFO that no process reads. It takes nothing until
    // StartReading.
    FifoReader reader(fifo);
    std::string error;
    // The small queue makes the limit come quickly; limits not named here keep their defaults. A
    // line of this test is 37 bytes, so the 20000 frames make 740 kB, far more than a usual 64 kB
    // pipe and 1000 queued frames can take.
    auto recorder = record::TrafficRecorder::Open(fifo, error, record::RecordLimits{.queuedFrames = 1000});
    ASSERT_NE(recorder, nullptr) << error;
    std::vector<std::string> notices;
    recorder->SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    constexpr uint32_t kFrames = 20000; // several times what the pipe and the queue hold
    for (uint32_t i = 1; i <= kFrames; ++i)
        recorder->Record(Frame(i, 1, 0, 0), record::Direction::Received, At(1, 0));

    // Read once recording has ended and before the reader starts, so the number is final and can
    // be used for every count below.
    const uint64_t leftOut = recorder->FramesLeftOut();
    ASSERT_GT(leftOut, 0u);
    ASSERT_EQ(notices.size(), 1u) << "once";
    const std::string noticeStart = "The traffic record to \"" + fifo + "\" is incomplete from frame ";
    ASSERT_EQ(notices[0].substr(0, noticeStart.size()), noticeStart);
    // The conversion stops at the first character that is not a digit, so whatever follows the
    // number in the notice is not checked.
    const uint64_t firstMissing = std::stoull(notices[0].substr(noticeStart.size()));

    // Reading starts before Close so that the queued lines can still be written. In the other
    // order Close would face a reader that takes nothing and would give up on them.
    reader.StartReading();
    recorder->Close();
    const std::vector<std::string> lines = SplitLines(reader.Text());
    EXPECT_EQ(lines.size(), kFrames - leftOut);
    EXPECT_EQ(recorder->LinesWritten(), kFrames - leftOut);
    // Frames left out are counted here too; only LinesWritten is lower by their number.
    EXPECT_EQ(recorder->FramesRecorded(record::Direction::Received), kFrames);
    ASSERT_GE(lines.size(), firstMissing - 1);
    for (uint32_t i = 1; i < firstMissing; ++i)
        ASSERT_EQ(IdOf(lines[i - 1]), i) << "every frame before the first one left out";
    // After the gap the record may go on, if the queue had room again, or may have ended. If there
    // is a next line, its ID must be past the missing one: with frame 2800 missing, the line at
    // index 2799 holds at least 2801.
    if (firstMissing - 1 < lines.size()) {
        EXPECT_GT(IdOf(lines[firstMissing - 1]), firstMissing);
    }
    EXPECT_EQ(recorder->Incomplete(), "The traffic record to \"" + fifo + "\" lacks " + std::to_string(leftOut) +
                                          " of its 20000 frames, from frame " + std::to_string(firstMissing) + " on.");
}

// The reader takes nothing at all: asking for the file to be written returns at once, and Close
// gives up after the stall time, with every line the reader got whole and the count true.
TEST_F(TrafficRecorderTest, CloseGivesUpOnAReaderThatTakesNothing)
{
    const std::string fifo = path + ".fifo";
    FifoReader reader(fifo);
    std::string error;
    // A short stall time keeps the test quick, as Close has to wait it out in full here.
    auto recorder = record::TrafficRecorder::Open(fifo, error, record::RecordLimits{.stall = 100ms});
    ASSERT_NE(recorder, nullptr) << error;
    constexpr uint32_t kFrames = 20000; // 1 MB of lines, many times what a pipe holds
    for (uint32_t i = 1; i <= kFrames; ++i)
        recorder->Record(Frame(i, 1, 0, 8, kEightBytes), record::Direction::Sent, At(1, 0));
    recorder->WriteOutNow();
    recorder->Close();

    reader.StartReading(); // only now: the writer's end is closed, the reader gets what the pipe held
    const std::string text = reader.Text();
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "whole lines only";
    EXPECT_EQ(lines.size(), recorder->LinesWritten());
    for (uint32_t i = 1; i <= lines.size(); ++i)
        ASSERT_EQ(IdOf(lines[i - 1]), i);
    // What is missing is the tail alone, so the first missing frame directly follows the last line
    // written. Had 1236 lines gone out, the record would lack 18764 frames, from frame 1237 on.
    const uint64_t written = recorder->LinesWritten();
    EXPECT_EQ(recorder->Incomplete(), "The traffic record to \"" + fifo + "\" lacks " + std::to_string(kFrames - written) +
                                          " of its 20000 frames, from frame " + std::to_string(written + 1) + " on.");
}

// A FIFO that nobody reads is refused at once, not waited on.
TEST_F(TrafficRecorderTest, AFifoWithoutAReaderIsRefusedAtOnce)
{
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The open runs on a thread of its own because opening a FIFO for writing can block until a
    // reader comes, and this thread has to be able to notice that.
    auto opening = std::async(std::launch::async, [&] {
        std::string error;
        auto recorder = record::TrafficRecorder::Open(fifo, error);
        return std::make_pair(recorder != nullptr, error);
    });
    // The future of std::async waits for its task when destroyed, so leaving the test with the
    // open still blocked would hang. Opening the read end for a moment lets it finish first.
    if (opening.wait_for(kHangGuard) != std::future_status::ready) {
        ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)); // lets the waiting open go
        FAIL() << "the open waited for a reader";
    }
    const auto [opened, error] = opening.get();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, "cannot write the traffic record to \"" + fifo + "\": it is a FIFO that no process reads");
}

// What keeps working: the null device, a FIFO with a reader, a terminal.
struct WritableCase {
    // Also selects the target: the test compares this text, and any text it does not know falls
    // back to the null device. A new or reworded case needs its branch changed too.
    const char* what;
};

void PrintTo(const WritableCase& c, std::ostream* out)
{
    *out << c.what;
}

// The fixture is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class WritableTargetTest : public TrafficRecorderTest, public ::testing::WithParamInterface<WritableCase> {};

TEST_P(WritableTargetTest, TakesTheRecord)
{
    const std::string what = GetParam().what;
    std::string target = "/dev/null";
    std::unique_ptr<FifoReader> fifoReader;
    int terminal = -1;
    if (what == "a FIFO with a reader") {
        target = path + ".fifo";
        fifoReader = std::make_unique<FifoReader>(target);
    } else if (what == "a terminal") {
        // This is the controlling side of a pseudo-terminal; the record goes to the other side,
        // named by ptsname, which can be opened only after the grant and the unlock. O_NOCTTY
        // keeps it from becoming the test program's own terminal.
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        target = ptsname(terminal);
    }
    std::string error;
    auto recorder = record::TrafficRecorder::Open(target, error);
    ASSERT_NE(recorder, nullptr) << error;
    if (fifoReader != nullptr)
        fifoReader->StartReading();
    for (uint32_t i = 1; i <= 3; ++i)
        recorder->Record(Frame(i, 0, 0, 0), record::Direction::Sent, At(1, 0));
    recorder->Close();
    EXPECT_EQ(recorder->LinesWritten(), 3u);
    EXPECT_EQ(recorder->Incomplete(), "");
    if (fifoReader != nullptr) {
        EXPECT_EQ(SplitLines(fifoReader->Text()).size(), 3u);
    }
    if (terminal >= 0) {
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        // Counts line feeds instead of comparing text, because a terminal may put a carriage
        // return before each one.
        EXPECT_EQ(std::count(buffer, buffer + n, '\n'), 3);
        ::close(terminal);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, WritableTargetTest,
                         ::testing::Values(WritableCase{"the null device"}, WritableCase{"a FIFO with a reader"},
                                           WritableCase{"a terminal"}));

// `--record - >&-`: descriptor 1 is closed; the next file or socket opened would get its number.
TEST(TrafficRecorderOpen, RefusesAClosedStandardOutput)
{
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    std::string error;
    // The recorder, if there is one, is destroyed at the end of this statement, before descriptor
    // 1 is put back.
    const bool opened = record::TrafficRecorder::Open("-", error) != nullptr;
    dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, "cannot write the traffic record to standard output: it is closed");
}

// The disk fills in the middle of a write: the kernel takes part of the last line, as the file
// size limit makes it do here. The file ends on a whole line, and the message counts the lines
// the file holds.
TEST_F(TrafficRecorderTest, AFileThatFillsUpEndsOnAWholeLineAndTheCountIsTrue)
{
    // The child shares no memory with the test, so its message comes back through this file,
    // written after the old limit is restored. Ignoring SIGXFSZ turns the limit into a write error
    // instead of the child's death. Lines are 53 bytes: 188 of them fill 9964 of the 10000, which
    // leaves 36 bytes for a part of the next line that must not stay.
    const std::string messagePath = path + ".message";
    // Forked: the size limit and its signal stay in the child.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit before = limit;
            limit.rlim_cur = 10000; // not a multiple of the line length
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            auto recorder = record::TrafficRecorder::Open(path, error);
            for (uint32_t i = 1; i <= 1000; ++i)
                recorder->Record(Frame(i, 1, 0, 8, kEightBytes), record::Direction::Received, At(1700000000, 0));
            recorder->Close();
            setrlimit(RLIMIT_FSIZE, &before);
            std::ofstream(messagePath) << recorder->Incomplete();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string text = ReadWholeFile(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the file ends on a whole line";
    // Counted from the file itself, so the number in the message is held against what is there and
    // not against the recorder's own counter. Fewer than 1000 shows that the limit did take
    // effect.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_LT(lines, 1000u);
    EXPECT_EQ(ReadLines(messagePath), std::vector<std::string>{"The traffic record to \"" + path +
                                                               "\" stopped: File too large (" + std::to_string(lines) +
                                                               " lines written)."});
}

} // namespace
