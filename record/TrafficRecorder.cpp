#include "record/TrafficRecorder.h"

#include "record/RecordLine.h"
#include "record/RecordFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace record {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The writer wakes at least this often, so a line is in the file within about this long.
constexpr auto kWriteInterval = 200ms;
// A queue this long wakes the writer before its time, which keeps the batches moderate (and a
// small queue from filling before the writer looks).
constexpr std::size_t kBatchFrames = 4096;
// How long Close, having given up, keeps interrupting a write held up by its reader.
constexpr auto kInterruptWait = 200ms;

std::size_t DirectionIndex(Direction direction)
{
    return direction == Direction::Sent ? 0 : 1;
}

} // namespace

struct TrafficRecorder::Private {
    struct Entry {
        platform::WallTime time;
        CAN_Message frame;
        uint16_t interface; // index into `interfaces`
        Direction direction;
    };
    static_assert(sizeof(Entry) == 32, "RecordLimits::queuedFrames counts 32 bytes a frame");

    Private(std::unique_ptr<RecordFile> recordFile, RecordLimits recordLimits)
        : file(std::move(recordFile)), limits(recordLimits), wakeAt(std::min(kBatchFrames, limits.queuedFrames / 2 + 1))
    {
    }

    void Run()
    {
        std::vector<Entry> batch;
        std::vector<std::string> names;
        std::unique_lock lock(mutex);
        while (!failed && !givenUp.load()) {
            wake.wait_for(lock, kWriteInterval, [&] { return closing || writeNow || pending.size() >= wakeAt; });
            writeNow = false;
            if (pending.empty()) {
                if (closing)
                    break;
                continue;
            }
            EmptyFileOnce(lock);
            if (failed)
                break;
            batch.swap(pending);
            if (names.size() != interfaces.size())
                names = interfaces;
            lock.unlock();
            WriteBatch(batch, names);
            batch.clear();
            lock.lock();
        }
        writerDone = true;
        done.notify_all();
    }

    // Chunk by chunk, each one whole lines, counted as they reach the file.
    void WriteBatch(const std::vector<Entry>& batch, const std::vector<std::string>& names)
    {
        const std::size_t chunkBytes = file->ChunkBytes();
        std::size_t next = 0;
        while (next < batch.size()) {
            chunk.clear();
            while (next < batch.size()) {
                const std::size_t before = chunk.size();
                const Entry& entry = batch[next];
                AppendRecordLine(chunk, entry.time, names[entry.interface], entry.frame, entry.direction);
                if (chunk.size() > chunkBytes && before > 0) {
                    chunk.resize(before); // the next chunk's first line
                    break;
                }
                ++next;
            }
            const RecordFile::Written result = file->Write(chunk, givenUp);
            std::unique_lock lock(mutex);
            written += result.lines;
            if (result.lines > 0)
                lastProgress = Clock::now();
            done.notify_all();
            if (result.error != 0) {
                if (!givenUp.load())
                    Fail(lock, "The traffic record to " + file->Name() + " stopped: " + std::strerror(result.error) +
                                   " (" + std::to_string(written) + " lines written).");
                return;
            }
        }
    }

    // What an earlier file held goes before the record's first line. Under the lock: the writer
    // writes nothing before it.
    void EmptyFileOnce(std::unique_lock<std::mutex>& lock)
    {
        if (emptied)
            return;
        emptied = true;
        if (const int failure = file->Empty(); failure != 0)
            Fail(lock, "The traffic record to " + file->Name() + " could not replace what the file held: " +
                           std::strerror(failure) + ".");
    }

    // Stops the record; the lock is let go while the handler runs.
    void Fail(std::unique_lock<std::mutex>& lock, std::string message)
    {
        failed = true;
        error = std::move(message);
        pending.clear();
        pending.shrink_to_fit();
        done.notify_all();
        const auto handler = onNotice;
        const std::string text = error;
        lock.unlock();
        if (handler)
            handler(text);
        lock.lock();
    }

    std::string LeftOutNotice() const
    {
        return "The traffic record to " + file->Name() + " is incomplete from frame " + std::to_string(firstLeftOut) +
               " on: the file does not take the frames as fast as they come, so the record leaves frames out "
               "(the window still shows every frame). How many it lacks is said when the program ends.";
    }

    const std::unique_ptr<RecordFile> file;
    const RecordLimits limits;
    const std::size_t wakeAt; // queued frames that wake the writer
    std::thread writer;
    std::string chunk; // the writer's

    mutable std::mutex mutex;
    std::condition_variable wake; // the writer's
    std::condition_variable done; // Flush's and Close's
    std::vector<Entry> pending;
    std::vector<std::string> interfaces{InterfaceName(kChannelCan1)};
    uint16_t interface = 0;
    uint64_t recorded = 0; // frames recorded, those left out included
    std::array<uint64_t, 2> recordedBy{};
    uint64_t leftOut = 0;
    uint64_t firstLeftOut = 0; // 1-based among the frames recorded; 0: none
    uint64_t written = 0;
    Clock::time_point lastProgress;
    bool emptied = false; // what the file held before the record is gone
    bool writeNow = false;
    bool closing = false;
    bool writerDone = false;
    bool closed = false;
    bool failed = false;
    std::atomic<bool> givenUp{false};
    std::string error;
    std::function<void(const std::string&)> onNotice;
};

std::unique_ptr<TrafficRecorder> TrafficRecorder::Open(const std::string& path, std::string& error, RecordLimits limits)
{
    std::unique_ptr<RecordFile> file = RecordFile::Open(path, error);
    if (file == nullptr)
        return nullptr;
    auto d = std::make_shared<Private>(std::move(file), limits);
    d->writer = StartWriterThread([d] { d->Run(); });
    return std::unique_ptr<TrafficRecorder>(new TrafficRecorder(std::move(d)));
}

TrafficRecorder::TrafficRecorder(std::shared_ptr<Private> p) : d(std::move(p)) {}

TrafficRecorder::~TrafficRecorder()
{
    Close();
}

void TrafficRecorder::Begin()
{
    std::unique_lock lock(d->mutex);
    if (!d->closing && !d->failed)
        d->EmptyFileOnce(lock);
}

void TrafficRecorder::Record(const CAN_Message& frame, Direction direction, platform::WallTime time)
{
    bool wakeWriter = false;
    std::function<void(const std::string&)> notify;
    std::string notice;
    {
        std::lock_guard lock(d->mutex);
        if (d->closing || d->failed)
            return;
        ++d->recorded;
        ++d->recordedBy[DirectionIndex(direction)];
        if (d->pending.size() < d->limits.queuedFrames) {
            d->pending.push_back(Private::Entry{time, frame, d->interface, direction});
            wakeWriter = d->pending.size() == d->wakeAt;
        } else if (++d->leftOut == 1) {
            d->firstLeftOut = d->recorded;
            notify = d->onNotice;
            notice = d->LeftOutNotice();
        }
    }
    if (wakeWriter)
        d->wake.notify_one();
    if (notify)
        notify(notice);
}

void TrafficRecorder::Connected(int channelCode)
{
    SetInterface(InterfaceName(channelCode));
}

void TrafficRecorder::WriteOutNow()
{
    {
        std::lock_guard lock(d->mutex);
        d->writeNow = true;
    }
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
    const uint64_t target = d->recorded - d->leftOut;
    d->writeNow = true;
    d->wake.notify_one();
    return d->done.wait_for(lock, timeout, [&] { return d->written >= target || d->failed || d->writerDone; }) &&
           d->written >= target;
}

void TrafficRecorder::Close(std::chrono::steady_clock::time_point giveUpAt)
{
    std::unique_lock lock(d->mutex);
    if (d->closed)
        return;
    if (!d->closing) {
        d->closing = true;
        d->lastProgress = Clock::now(); // the file's time to take the rest starts now
        d->wake.notify_one();
    }
    // The writer writes what is queued while the file takes it.
    while (!d->writerDone) {
        const Clock::time_point until = std::min(giveUpAt, d->lastProgress + d->limits.stall);
        if (Clock::now() >= until)
            break;
        d->done.wait_until(lock, until);
    }
    // Given up: a write that a reader holds up is interrupted.
    if (!d->writerDone) {
        d->givenUp = true;
        const Clock::time_point end = Clock::now() + kInterruptWait;
        while (!d->writerDone && d->writer.joinable() && Clock::now() < end) {
            InterruptWrite(d->writer);
            d->done.wait_for(lock, 10ms);
        }
    }
    if (d->closed)
        return; // another caller finished it meanwhile
    d->closed = true;
    d->done.notify_all();
    std::thread writer = std::move(d->writer);
    if (!d->writerDone) {
        // Still in the file's hands (a file system that does not answer): left behind, it ends
        // with its write, and the file with it.
        writer.detach();
        return;
    }
    lock.unlock();
    writer.join();
    const int failure = d->file->Close();
    lock.lock();
    if (failure != 0 && !d->failed)
        d->Fail(lock, "The traffic record to " + d->file->Name() + " could not be completed: " + std::strerror(failure) + ".");
}

void TrafficRecorder::SetNoticeHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(d->mutex);
    d->onNotice = std::move(handler);
}

std::string TrafficRecorder::Incomplete() const
{
    std::lock_guard lock(d->mutex);
    if (d->failed)
        return d->error;
    // After Close, what the writer did not get into the file is missing too.
    const uint64_t unwritten = d->closed ? d->recorded - d->leftOut - d->written : 0;
    const uint64_t missing = d->leftOut + unwritten;
    if (missing == 0)
        return {};
    uint64_t from = d->leftOut > 0 ? d->firstLeftOut : std::numeric_limits<uint64_t>::max();
    if (unwritten > 0)
        from = std::min(from, d->written + 1); // those written are all the frames before it
    return "The traffic record to " + d->file->Name() + " lacks " + std::to_string(missing) + " of its " +
           std::to_string(d->recorded) + " frames, from frame " + std::to_string(from) + " on.";
}

uint64_t TrafficRecorder::LinesWritten() const
{
    std::lock_guard lock(d->mutex);
    return d->written;
}

uint64_t TrafficRecorder::FramesRecorded(Direction direction) const
{
    std::lock_guard lock(d->mutex);
    return d->recordedBy[DirectionIndex(direction)];
}

uint64_t TrafficRecorder::FramesLeftOut() const
{
    std::lock_guard lock(d->mutex);
    return d->leftOut;
}

} // namespace record
