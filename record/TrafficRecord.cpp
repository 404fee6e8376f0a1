/*
 * Passes frames, connections and flush requests to the one installed sink, held in an atomic
 * pointer. Each hook loads that pointer once, so its null check and its call use the same sink.
 * Nothing here owns or deletes it.
 */
#include "record/TrafficRecord.h"

#include <atomic>

namespace record {

namespace {
std::atomic<TrafficSink*> g_installed{nullptr};
}

void Install(TrafficSink* sink)
{
    // Pairs with the acquire in Installed: a thread that sees the pointer also sees the sink as it
    // was built before Install.
    g_installed.store(sink, std::memory_order_release);
}

TrafficSink* Installed()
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
    if (TrafficSink* sink = Installed()) {
        const auto sinceEpoch = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
        sink->Record(frame, direction, WallTime(std::chrono::duration_cast<WallTime::duration>(sinceEpoch)));
    }
}

void RecordFrame(Direction direction, const CAN_Message& frame)
{
    if (TrafficSink* sink = Installed())
        sink->Record(frame, direction, std::chrono::system_clock::now());
}

void RecordConnected(int channelCode)
{
    if (TrafficSink* sink = Installed())
        sink->Connected(channelCode);
}

void FlushRecord()
{
    if (TrafficSink* sink = Installed())
        sink->WriteOutNow();
}

} // namespace record
