// The traffic record: its line format, the writer (order, nothing lost across threads, lines in
// the file without waiting for Close), failures reported, and the program's hooks.
#include "record/TrafficRecord.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kHangGuard = 20s; // waits that only guard against a hang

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

const std::vector<uint8_t> kEightBytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// --- the line format ------------------------------------------------------------------------------

struct LineCase {
    const char* what;
    timespec time;
    const char* interface;
    CAN_Message frame;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class LogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineTest, IsCandumpsLogFormat)
{
    const LineCase& c = GetParam();
    std::string out = "kept|";
    record::AppendLogLine(out, c.time, c.interface, c.frame);
    EXPECT_EQ(out, std::string("kept|") + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LogLineTest,
    ::testing::Values(
        LineCase{"standard data", {1700000000, 123456000}, "CAN1", Frame(0x123, 0, 0, 2, {0x11, 0x22, 0x33}),
                 "(1700000000.123456) CAN1 123#1122\n"},
        LineCase{"standard, short ID padded to 3 digits", {1700000000, 0}, "CAN2", Frame(0x5, 0, 0, 1, {0xA0}),
                 "(1700000000.000000) CAN2 005#A0\n"},
        LineCase{"extended, 8 digits", {1700000000, 999999999}, "CAN1", Frame(0x1ABCDEF0, 1, 0, 8, kEightBytes),
                 "(1700000000.999999) CAN1 1ABCDEF0#0123456789ABCDEF\n"},
        LineCase{"extended, small ID padded", {1700000000, 1000}, "CAN1", Frame(0x7F, 1, 0, 0),
                 "(1700000000.000001) CAN1 0000007F#\n"},
        LineCase{"DLC 0", {1700000000, 0}, "CAN1", Frame(0x7FF, 0, 0, 0, kEightBytes),
                 "(1700000000.000000) CAN1 7FF#\n"},
        LineCase{"DLC above 8: 8 bytes", {1700000000, 0}, "CAN1", Frame(0x100, 0, 0, 15, kEightBytes),
                 "(1700000000.000000) CAN1 100#0123456789ABCDEF\n"},
        LineCase{"remote, length 0", {1700000000, 0}, "CAN1", Frame(0x123, 0, 1, 0, kEightBytes),
                 "(1700000000.000000) CAN1 123#R\n"},
        LineCase{"remote with its length, no data", {1700000000, 0}, "CAN1", Frame(0x123, 0, 1, 2, kEightBytes),
                 "(1700000000.000000) CAN1 123#R2\n"},
        LineCase{"extended remote", {1700000000, 0}, "CAN2", Frame(0x12345678, 1, 1, 8),
                 "(1700000000.000000) CAN2 12345678#R8\n"},
        LineCase{"remote, DLC above 8 counts as 8", {1700000000, 0}, "CAN1", Frame(0x123, 0, 1, 12),
                 "(1700000000.000000) CAN1 123#R8\n"},
        LineCase{"bits beyond the ID's width are not shown", {1700000000, 0}, "CAN1", Frame(0xFFFFF923, 0, 0, 0),
                 "(1700000000.000000) CAN1 123#\n"},
        LineCase{"early seconds padded to 10 digits", {5, 42000}, "CAN1", Frame(0x1, 0, 0, 0),
                 "(0000000005.000042) CAN1 001#\n"},
        LineCase{"seconds past 10 digits in full", {12345678901, 0}, "can0", Frame(0x1, 0, 0, 0),
                 "(12345678901.000000) can0 001#\n"}));

TEST(InterfaceName, NamesTheChannels)
{
    EXPECT_EQ(record::InterfaceName(kChannelCan1), "CAN1");
    EXPECT_EQ(record::InterfaceName(kChannelCan2), "CAN2");
}

// --- the recorder -----------------------------------------------------------------------------------

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class TrafficRecorderTest : public ::testing::Test {
protected:
    std::unique_ptr<record::TrafficRecorder> OpenRecord()
    {
        std::string error;
        auto recorder = record::TrafficRecorder::Open(path, error);
        EXPECT_NE(recorder, nullptr) << error;
        EXPECT_EQ(error, "");
        return recorder;
    }

    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("record.log").toStdString();
};

TEST_F(TrafficRecorderTest, KeepsEveryFrameOfEveryThreadInItsOrder)
{
    auto recorder = OpenRecord();
    constexpr uint32_t kPerThread = 30000; // a few batches each
    auto writeFrames = [&](record::Direction direction, uint32_t base) {
        for (uint32_t i = 0; i < kPerThread; ++i)
            recorder->Write(direction, Frame(base + i, 1, 0, 0), timespec{1700000000, 0});
    };
    std::thread sender(writeFrames, record::Direction::Sent, 0x1000000);
    std::thread receiver(writeFrames, record::Direction::Received, 0x2000000);
    sender.join();
    receiver.join();
    recorder->Close();

    EXPECT_EQ(recorder->LinesWritten(), 2 * kPerThread);
    EXPECT_EQ(recorder->FramesQueued(record::Direction::Sent), kPerThread);
    EXPECT_EQ(recorder->FramesQueued(record::Direction::Received), kPerThread);
    std::vector<uint32_t> next{0x1000000, 0x2000000};
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2 * kPerThread);
    for (const std::string& line : lines) {
        const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(25, 8), nullptr, 16));
        uint32_t& expected = next[id >= 0x2000000 ? 1 : 0];
        ASSERT_EQ(id, expected) << line;
        ++expected;
    }
}

TEST_F(TrafficRecorderTest, LinesReachTheFileWithoutClose)
{
    auto recorder = OpenRecord();
    recorder->Write(record::Direction::Sent, Frame(0x123, 0, 0, 1, {0x42}), timespec{1700000000, 5000});
    // The writer's own rounds put it there; nobody asks.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (ReadLines(path).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(1700000000.000005) CAN1 123#42"});

    recorder->Write(record::Direction::Received, Frame(0x124, 0, 0, 0), timespec{1700000001, 0});
    EXPECT_TRUE(recorder->Flush(kHangGuard));
    EXPECT_EQ(ReadLines(path).size(), 2u) << "Flush returns once the lines are in the file";
    EXPECT_EQ(recorder->LinesWritten(), 2u);
}

TEST_F(TrafficRecorderTest, NamesTheInterfaceOfEachFrame)
{
    auto recorder = OpenRecord();
    recorder->Write(record::Direction::Sent, Frame(0x1, 0, 0, 0), timespec{1, 0});
    recorder->SetInterface("CAN2");
    recorder->Write(record::Direction::Sent, Frame(0x2, 0, 0, 0), timespec{2, 0});
    recorder->SetInterface("can0");
    recorder->Write(record::Direction::Sent, Frame(0x3, 0, 0, 0), timespec{3, 0});
    recorder->SetInterface("CAN1");
    recorder->Write(record::Direction::Sent, Frame(0x4, 0, 0, 0), timespec{4, 0});
    recorder->Close();
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{
                                   "(0000000001.000000) CAN1 001#", "(0000000002.000000) CAN2 002#",
                                   "(0000000003.000000) can0 003#", "(0000000004.000000) CAN1 004#"}));
}

TEST_F(TrafficRecorderTest, EmptiesAnEarlierFileAndDropsFramesAfterClose)
{
    std::ofstream(path) << "an earlier record\n";
    auto recorder = OpenRecord();
    recorder->Write(record::Direction::Sent, Frame(0x1, 0, 0, 0), timespec{1, 0});
    recorder->Close();
    recorder->Write(record::Direction::Sent, Frame(0x2, 0, 0, 0), timespec{2, 0});
    recorder->Close();
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(0000000001.000000) CAN1 001#"});
    EXPECT_EQ(recorder->Error(), "");
}

TEST_F(TrafficRecorderTest, RecordsToStandardOutput)
{
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDOUT_FILENO);
    ::close(file);
    {
        std::string error;
        auto recorder = record::TrafficRecorder::Open("-", error);
        ASSERT_NE(recorder, nullptr) << error;
        recorder->Write(record::Direction::Received, Frame(0x321, 0, 0, 1, {0x7E}), timespec{1700000000, 0});
        recorder->Close();
    }
    dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"(1700000000.000000) CAN1 321#7E"});
}

struct UnwritableCase {
    const char* path;
    const char* reason;
};

class UnwritableRecordTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableRecordTest, IsRefusedAtOpenWithTheReason)
{
    std::string error;
    EXPECT_EQ(record::TrafficRecorder::Open(GetParam().path, error), nullptr);
    EXPECT_EQ(error, std::string("cannot write the traffic record to '") + GetParam().path + "': " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnwritableRecordTest,
                         ::testing::Values(UnwritableCase{"/nonexistent-folder/record.log", "No such file or directory"},
                                           UnwritableCase{"/", "Is a directory"},
                                           UnwritableCase{"/etc/passwd/record.log", "Not a directory"}));

TEST(TrafficRecorderFailure, AFullDiskStopsTheRecordWithAMessageOnce)
{
    std::string error;
    auto recorder = record::TrafficRecorder::Open("/dev/full", error);
    ASSERT_NE(recorder, nullptr) << error;
    std::atomic<int> calls{0};
    std::string message;
    recorder->SetErrorHandler([&](const std::string& text) {
        message = text;
        ++calls;
    });
    recorder->Write(record::Direction::Sent, Frame(0x1, 0, 0, 0), timespec{1, 0});
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    recorder->Write(record::Direction::Sent, Frame(0x2, 0, 0, 0), timespec{2, 0});
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    recorder->Close();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message, "The traffic record to '/dev/full' stopped: No space left on device (0 lines written).");
    EXPECT_EQ(recorder->Error(), message);
    EXPECT_EQ(recorder->FramesQueued(record::Direction::Sent), 1u) << "frames after the failure are dropped";
}

// A reader that goes away is a write error, not the end of the program (SIGPIPE).
TEST(TrafficRecorderFailure, AReaderThatGoesAwayStopsTheRecordWithAMessage)
{
    std::fflush(stdout);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedOut = dup(STDOUT_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[1]);
    ::close(pipeEnds[0]); // nobody reads
    std::string error;
    auto recorder = record::TrafficRecorder::Open("-", error);
    ASSERT_NE(recorder, nullptr) << error;
    recorder->Write(record::Direction::Sent, Frame(0x1, 0, 0, 0), timespec{1, 0});
    EXPECT_FALSE(recorder->Flush(kHangGuard));
    recorder->Close();
    dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(recorder->Error(), "The traffic record to standard output stopped: Broken pipe (0 lines written).");
}

// --- the program's hooks ----------------------------------------------------------------------------

TEST_F(TrafficRecorderTest, HooksRecordIntoTheInstalledRecorderOnly)
{
    record::RecordFrame(record::Direction::Sent, Frame(0x1, 0, 0, 0)); // none installed: nothing
    record::RecordConnected(kChannelCan2);
    record::FlushRecord();

    auto recorder = OpenRecord();
    record::Install(recorder.get());
    EXPECT_EQ(record::Installed(), recorder.get());
    const auto before = std::chrono::system_clock::now();
    record::RecordFrame(record::Direction::Sent, Frame(0x2, 0, 0, 0));
    record::RecordConnected(kChannelCan2);
    record::RecordFrame(record::Direction::Received, Frame(0x3, 0, 0, 0));
    record::RecordConnected(kChannelCan1);
    record::RecordFrame(record::Direction::Received, Frame(0x4, 0, 0, 0));
    const auto after = std::chrono::system_clock::now();
    record::FlushRecord();
    const std::vector<std::string> lines = ReadLines(path); // in the file after FlushRecord
    record::Install(nullptr);
    record::RecordFrame(record::Direction::Sent, Frame(0x5, 0, 0, 0));
    recorder->Close();

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(ReadLines(path), lines) << "nothing after the recorder was taken out";
    EXPECT_EQ(lines[0].substr(19), " CAN1 002#");
    EXPECT_EQ(lines[1].substr(19), " CAN2 003#");
    EXPECT_EQ(lines[2].substr(19), " CAN1 004#");
    EXPECT_EQ(recorder->FramesQueued(record::Direction::Sent), 1u);
    EXPECT_EQ(recorder->FramesQueued(record::Direction::Received), 2u);
    // The time is the wall clock's when the hook ran.
    const double seconds = std::stod(lines[0].substr(1, 17));
    const auto toSeconds = [](auto t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); };
    EXPECT_GE(seconds, toSeconds(before) - 1e-6);
    EXPECT_LE(seconds, toSeconds(after) + 1e-6);
}

// SIGTERM (or Ctrl+C) while frames are queued: they are written before the signal ends the process.
TEST_F(TrafficRecorderTest, ATerminationSignalWritesWhatIsQueuedFirst)
{
    // The default ("fast") style forks: the child writes to this fixture's file.
    constexpr int kFrames = 10000;
    EXPECT_EXIT(
        {
            std::string error;
            auto recorder = record::TrafficRecorder::Open(path, error);
            record::CloseOnTerminationSignals(*recorder);
            for (int i = 0; i < kFrames; ++i)
                recorder->Write(record::Direction::Received, Frame(static_cast<uint32_t>(i), 1, 0, 0), timespec{1, 0});
            kill(getpid(), SIGTERM);
            std::this_thread::sleep_for(kHangGuard);
            std::_Exit(0); // not reached when the signal ends the process
        },
        ::testing::KilledBySignal(SIGTERM), "");
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(lines.back(), "(0000000001.000000) CAN1 0000270F#");
}

} // namespace
