// The traffic record (--record FILE): every frame the window logs, sent and received, one line per
// frame in candump's file format (record/RecordLine.h). An existing file is replaced, though only
// once the window exists (Begin) or the first frame is written. Frames are queued as they are logged and
// written by a writer thread of the record's own, so the window never waits for the file; the file
// gets what is queued at least five times a second, at Close, and at exit.
//
// The queue is bounded. When the file does not take the lines as fast as they come (a reader that
// stalls), the record leaves frames out and counts them, and says once from which frame on it is
// incomplete; the window and its receive worker never wait for it. A write that fails (disk full,
// reader gone) stops the record with a message, and the file ends on a whole line.
#pragma once

#include "record/TrafficSink.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace record {

struct RecordLimits {
    // Frames waiting for the file (32 bytes each: 16 MB, about half a second of the fastest flood
    // through the window); more are left out of the record.
    std::size_t queuedFrames = std::size_t{1} << 19;
    // At Close: how long the file may take nothing before the record gives up on the rest.
    std::chrono::milliseconds stall{2000};
};

class TrafficRecorder final : public TrafficSink {
public:
    // "-" records to standard output. nullptr and a one-line `error` when it cannot be written, or
    // when another record has the file open (record/RecordFile.h).
    static std::unique_ptr<TrafficRecorder> Open(const std::string& path, std::string& error, RecordLimits limits = {});
    ~TrafficRecorder() override; // Close()

    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    // Any thread; takes a lock for a moment. Nothing is recorded after Close or after a write failed.
    void Begin() override; // any thread; idempotent
    void Record(const CAN_Message& frame, Direction direction, platform::WallTime time) override;
    void Connected(int channelCode) override;
    void WriteOutNow() override;

    // The interface field of the frames recorded from now on ("can0" before the first call).
    void SetInterface(const std::string& name);
    // Waits until every frame recorded so far is in the file, or the record stopped, or `timeout`
    // passed; true when they are all in the file.
    bool Flush(std::chrono::milliseconds timeout);
    // Writes what is queued and closes the file. Gives up on what is left when the file has taken
    // nothing for RecordLimits::stall, or at `giveUpAt`; what is left then is missing from the
    // record. Returns within about 0.2 s after that. Idempotent; frames after it are not recorded.
    void Close(std::chrono::steady_clock::time_point giveUpAt = std::chrono::steady_clock::time_point::max());

    // `handler` gets a one-line message, at most once for each: when a write fails (on the writer
    // thread), and when the first frame is left out (on the thread recording it). Never called
    // with the record's lock held.
    void SetNoticeHandler(std::function<void(const std::string&)> handler);
    // What the file lacks: the failure that stopped the record, or how many frames are missing and
    // from which on; empty while every frame recorded is in the file or on its way there.
    std::string Incomplete() const;

    uint64_t LinesWritten() const;
    uint64_t FramesRecorded(Direction direction) const; // those left out included
    uint64_t FramesLeftOut() const;

private:
    struct Private;
    explicit TrafficRecorder(std::shared_ptr<Private> d);
    std::shared_ptr<Private> d; // shared with the writer thread, which a Close that gave up leaves behind
};

} // namespace record
