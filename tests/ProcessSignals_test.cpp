// How a termination signal ends the program with a traffic record open: what is queued is written
// first, a reader that takes nothing does not hold the end up, and the process ends as the signal
// would have ended it. And the standard descriptors a program may be started without.
#include "app/ProcessSignals.h"
#include "record/TrafficRecorder.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr unsigned kHangGuardSeconds = 20; // an alarm that only guards against a hang

CAN_Message Frame(uint32_t id)
{
    CAN_Message frame{};
    frame.ID = id;
    frame.IDE = 1;
    return frame;
}

// The record closes through the signal handling, as the program sets it up.
void EndWithTheRecord(record::TrafficRecorder& recorder)
{
    EndOnTerminationSignals([&recorder](std::chrono::steady_clock::time_point deadline) {
        recorder.Close(deadline);
        std::fprintf(stderr, "[%s]\n", recorder.Incomplete().c_str());
    });
}

class TerminationSignalTest : public ::testing::TestWithParam<int> {
protected:
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("record.log").toStdString();
};

// SIGTERM, Ctrl+C or a closed terminal while frames are queued: they are written before the
// signal ends the process.
TEST_P(TerminationSignalTest, WritesWhatIsQueuedThenEndsAsTheSignalWould)
{
    const int signal = GetParam();
    constexpr int kFrames = 10000;
    // The default ("fast") style forks: the child writes to this fixture's file.
    EXPECT_EXIT(
        {
            alarm(kHangGuardSeconds);
            std::string error;
            auto recorder = record::TrafficRecorder::Open(path, error);
            EndWithTheRecord(*recorder);
            for (int i = 0; i < kFrames; ++i)
                recorder->Record(Frame(static_cast<uint32_t>(i)), record::Direction::Received, platform::WallTime{1'000'000});
            kill(getpid(), signal);
            std::this_thread::sleep_for(std::chrono::seconds(kHangGuardSeconds));
            std::_Exit(0); // not reached when the signal ends the process
        },
        ::testing::KilledBySignal(signal), "\\[\\]"); // and nothing missing
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(lines.back(), "(0000000001.000000) can0 0000270F# R");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// `--record - | sleep 40`: the reader takes nothing, the writer is stuck in a write, and the queue
// is full. The signal still ends the program, and says what the record lacks.
TEST_F(TerminationSignalTest, AReaderThatTakesNothingDoesNotHoldTheEndUp)
{
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(kHangGuardSeconds); // SIGALRM, not SIGTERM, if the end waits for the reader
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // there, never reading
            std::string error;
            auto recorder = record::TrafficRecorder::Open(fifo, error, record::RecordLimits{.queuedFrames = 1000});
            if (reader < 0 || recorder == nullptr)
                std::_Exit(3);
            EndWithTheRecord(*recorder);
            for (uint32_t i = 0; i < 100000; ++i)
                recorder->Record(Frame(i), record::Direction::Received, platform::WallTime{1'000'000});
            kill(getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(kHangGuardSeconds));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM),
        "\\[The traffic record to \".*\" lacks [0-9]+ of its 100000 frames, from frame [0-9]+ on\\.\\]");
}

// A signal arriving while `beforeEnd` itself is stuck (a standard error nobody reads): the process
// still ends, by that signal.
TEST(ProcessSignals, EndTheProcessEvenWhenTheLastStepIsStuck)
{
    EXPECT_EXIT(
        {
            alarm(kHangGuardSeconds);
            EndOnTerminationSignals([](std::chrono::steady_clock::time_point) {
                std::this_thread::sleep_for(std::chrono::seconds(kHangGuardSeconds));
            });
            kill(getpid(), SIGHUP);
            std::this_thread::sleep_for(std::chrono::seconds(kHangGuardSeconds));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "");
}

// In a child: closes descriptors 0 and 2, fills them, and checks they are the null device, open
// for reading and for writing, and that descriptor 1 is the one it was.
bool FillsTheClosedDescriptorsOnly()
{
    struct stat outBefore {};
    fstat(STDOUT_FILENO, &outBefore);
    ::close(STDIN_FILENO);
    ::close(STDERR_FILENO);
    FillClosedStandardDescriptors();
    const auto isNullDevice = [](int fd, int access) {
        struct stat null {};
        struct stat status {};
        return stat("/dev/null", &null) == 0 && fstat(fd, &status) == 0 && status.st_rdev == null.st_rdev &&
               (fcntl(fd, F_GETFL) & O_ACCMODE) == access;
    };
    struct stat out {};
    const bool outKept = fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == outBefore.st_dev && out.st_ino == outBefore.st_ino;
    return isNullDevice(STDIN_FILENO, O_RDONLY) && isNullDevice(STDERR_FILENO, O_WRONLY) && outKept;
}

// Started with a standard descriptor closed: it is taken by the null device, not left for the
// next file or socket.
TEST(ProcessSignals, ClosedStandardDescriptorsAreFilledWithTheNullDevice)
{
    EXPECT_EXIT(std::_Exit(FillsTheClosedDescriptorsOnly() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
