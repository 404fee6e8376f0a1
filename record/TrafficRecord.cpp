#include "record/TrafficRecord.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace record {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// The writer wakes at least this often, so a line is in the file within about this long.
constexpr std::chrono::milliseconds kWriteInterval{200};
// A queue this long wakes the writer before its time, which keeps the batches moderate.
constexpr std::size_t kBatchFrames = 4096;

void AppendHex(std::string& out, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHex[(value >> shift) & 0xF]);
}

void AppendDecimal(std::string& out, uint64_t value, int minimumDigits)
{
    std::array<char, 20> digits{};
    int count = 0;
    do {
        digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < minimumDigits; ++pad)
        out.push_back('0');
    while (count > 0)
        out.push_back(digits[static_cast<std::size_t>(--count)]);
}

// Writes all of `text`, across partial writes and interruptions; 0 or the errno of the failure.
int WriteAll(int fd, const std::string& text)
{
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        next += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string Describe(const std::string& path)
{
    return path == "-" ? std::string("standard output") : "'" + path + "'";
}

} // namespace

void AppendLogLine(std::string& out, const timespec& time, std::string_view interface, const CAN_Message& frame)
{
    out.push_back('(');
    AppendDecimal(out, static_cast<uint64_t>(time.tv_sec), 10);
    out.push_back('.');
    AppendDecimal(out, static_cast<uint64_t>(time.tv_nsec / 1000), 6);
    out.append(") ");
    out.append(interface);
    out.push_back(' ');
    if (frame.IDE == 0)
        AppendHex(out, frame.ID & 0x7FF, 3);
    else
        AppendHex(out, frame.ID & 0x1FFFFFFF, 8);
    out.push_back('#');
    const int length = frame.DLC > 8 ? 8 : frame.DLC;
    if (frame.RTR != 0) {
        out.push_back('R');
        if (length != 0)
            out.push_back(static_cast<char>('0' + length));
    } else {
        for (int i = 0; i < length; ++i)
            AppendHex(out, frame.Data[i], 2);
    }
    out.push_back('\n');
}

std::string InterfaceName(int channelCode)
{
    return channelCode == kChannelCan2 ? "CAN2" : "CAN1";
}

struct TrafficRecorder::Private {
    struct Entry {
        timespec time;
        CAN_Message frame;
        uint16_t interface; // index into `interfaces`
    };

    Private(int file, bool ownsFile, std::string where) : fd(file), ownsFd(ownsFile), name(std::move(where)) {}

    void Run()
    {
        std::vector<Entry> batch;
        std::vector<std::string> names;
        std::string text;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, kWriteInterval,
                          [&] { return closing || flushWanted || pending.size() >= kBatchFrames; });
            flushWanted = false;
            if (pending.empty()) {
                if (closing)
                    return;
                continue;
            }
            batch.swap(pending);
            if (names.size() != interfaces.size())
                names = interfaces;
            lock.unlock();

            text.clear();
            for (const Entry& entry : batch)
                AppendLogLine(text, entry.time, names[entry.interface], entry.frame);
            const int failure = WriteAll(fd, text);
            const uint64_t lines = batch.size();
            batch.clear();

            lock.lock();
            if (failure != 0) {
                Fail(lock, "The traffic record to " + name + " stopped: " + std::strerror(failure) + " (" +
                               std::to_string(written) + " lines written).");
                return;
            }
            written += lines;
            done.notify_all();
        }
    }

    // Stops the record; the lock is let go while the handler runs.
    void Fail(std::unique_lock<std::mutex>& lock, std::string message)
    {
        failed = true;
        error = std::move(message);
        pending.clear();
        pending.shrink_to_fit();
        done.notify_all();
        const auto handler = onError;
        const std::string text = error;
        lock.unlock();
        if (handler)
            handler(text);
        lock.lock();
    }

    const int fd;
    const bool ownsFd;
    const std::string name; // for messages
    std::thread writer;

    mutable std::mutex mutex;
    std::condition_variable wake; // the writer's
    std::condition_variable done; // Flush's
    std::vector<Entry> pending;
    std::vector<std::string> interfaces{"CAN1"};
    uint16_t interface = 0;
    uint64_t queued = 0;
    uint64_t written = 0;
    std::array<uint64_t, 2> queuedBy{};
    bool flushWanted = false;
    bool closing = false;
    bool closed = false;
    bool failed = false;
    std::string error;
    std::function<void(const std::string&)> onError;
};

std::unique_ptr<TrafficRecorder> TrafficRecorder::Open(const std::string& path, std::string& error)
{
    // A reader that goes away (`--record - | head`) is a write error to report, not a signal that
    // ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    int fd = STDOUT_FILENO;
    if (path != "-") {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = "cannot write the traffic record to " + Describe(path) + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    auto d = std::make_unique<Private>(fd, path != "-", Describe(path));
    Private* writerSide = d.get();
    // The writer takes no signals: they stay for the threads that handle them (or for the
    // default action on a thread that does, see CloseOnTerminationSignals).
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    d->writer = std::thread([writerSide] { writerSide->Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::unique_ptr<TrafficRecorder>(new TrafficRecorder(std::move(d)));
}

TrafficRecorder::TrafficRecorder(std::unique_ptr<Private> p) : d(std::move(p)) {}

TrafficRecorder::~TrafficRecorder()
{
    Close();
}

void TrafficRecorder::Write(Direction direction, const CAN_Message& frame, const timespec& time)
{
    bool wakeWriter = false;
    {
        std::lock_guard lock(d->mutex);
        if (d->closing || d->failed)
            return;
        d->pending.push_back(Private::Entry{time, frame, d->interface});
        ++d->queued;
        ++d->queuedBy[direction == Direction::Sent ? 0 : 1];
        wakeWriter = d->pending.size() == kBatchFrames;
    }
    if (wakeWriter)
        d->wake.notify_one();
}

void TrafficRecorder::SetInterface(const std::string& name)
{
    std::lock_guard lock(d->mutex);
    for (std::size_t i = 0; i < d->interfaces.size(); ++i) {
        if (d->interfaces[i] == name) {
            d->interface = static_cast<uint16_t>(i);
            return;
        }
    }
    if (d->interfaces.size() > UINT16_MAX)
        return; // keeps the last name; there are no buses with this many names
    d->interfaces.push_back(name);
    d->interface = static_cast<uint16_t>(d->interfaces.size() - 1);
}

bool TrafficRecorder::Flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(d->mutex);
    const uint64_t target = d->queued;
    d->flushWanted = true;
    d->wake.notify_one();
    return d->done.wait_for(lock, timeout, [&] { return d->written >= target || d->failed || d->closed; }) &&
           d->written >= target;
}

void TrafficRecorder::Close()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->closing)
            return;
        d->closing = true;
    }
    d->wake.notify_one();
    d->writer.join();
    if (d->ownsFd && ::close(d->fd) != 0) {
        std::unique_lock lock(d->mutex);
        if (!d->failed)
            d->Fail(lock, "The traffic record to " + d->name + " could not be completed: " + std::strerror(errno) + ".");
    }
    std::lock_guard lock(d->mutex);
    d->closed = true;
    d->done.notify_all();
}

void TrafficRecorder::SetErrorHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(d->mutex);
    d->onError = std::move(handler);
}

std::string TrafficRecorder::Error() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

uint64_t TrafficRecorder::LinesWritten() const
{
    std::lock_guard lock(d->mutex);
    return d->written;
}

uint64_t TrafficRecorder::FramesQueued(Direction direction) const
{
    std::lock_guard lock(d->mutex);
    return d->queuedBy[direction == Direction::Sent ? 0 : 1];
}

// --- the program's record -----------------------------------------------------------------------

namespace {
std::atomic<TrafficRecorder*> g_installed{nullptr};
}

void Install(TrafficRecorder* recorder)
{
    g_installed.store(recorder, std::memory_order_release);
}

TrafficRecorder* Installed()
{
    return g_installed.load(std::memory_order_acquire);
}

timespec Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

void RecordFrameAt(Direction direction, const CAN_Message& frame, const timespec& time)
{
    if (TrafficRecorder* recorder = Installed())
        recorder->Write(direction, frame, time);
}

void RecordFrame(Direction direction, const CAN_Message& frame)
{
    if (TrafficRecorder* recorder = Installed())
        recorder->Write(direction, frame, Now());
}

void RecordConnected(int channelCode)
{
    if (TrafficRecorder* recorder = Installed())
        recorder->SetInterface(InterfaceName(channelCode));
}

void FlushRecord()
{
    if (TrafficRecorder* recorder = Installed())
        recorder->Flush(std::chrono::seconds(1));
}

void CloseOnTerminationSignals(TrafficRecorder& recorder)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([&recorder, signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        recorder.Close();
        // Now end as the signal would have: its default action, delivered to this thread.
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
        _exit(128 + signal);
    }).detach();
}

} // namespace record
