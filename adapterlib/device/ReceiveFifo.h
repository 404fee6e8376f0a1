// The adapter's receive FIFO: a ring of 65,536 frames between the bus and CAN_Receive_Block, over
// three seconds of a 1 Mbit/s bus at full load (21,277 frames/s at most), so a reader held up for
// a while (a busy machine, a stalled window) loses nothing.
// A frame that arrives while the FIFO is full is dropped and counted. Closing wakes every
// waiting reader and producer; a closed FIFO takes no frames and gives none. Clearing also drops
// frames pushed later that carry a receive time (CanFrame::receivedAtNs) from before the clear.
#pragma once

#include "adapterlib/device/CanFrame.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

class ReceiveFifo {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kCapacity = 65536; // a power of two: positions wrap by a mask

    // Empties the FIFO, zeroes the overflow count and starts taking frames.
    void open();
    void close();
    // Drops every queued frame, and from now on every pushed frame received before `now`
    // (CLOCK_REALTIME ns; frames with receivedAtNs 0 are always taken).
    void clear(std::int64_t now);

    void push(std::span<const CanFrame> frames);
    // Frames lost before they reached the FIFO; added to the overflow count.
    void countLost(std::uint64_t count);
    // Waits at most `wait` until a frame is queued or the FIFO is closed. The clock is read only
    // to wait: where it is slow (an emulated timer) a reader that keeps up pays nothing for it.
    bool pop(CanFrame& frame, Clock::duration wait);
    // Waits until at least half the FIFO is free; returns the free slots, 0 when the deadline
    // passed or the FIFO is closed. Lets a producer deliver as fast as the reader takes frames.
    std::size_t waitForRoom(Clock::time_point deadline);

    std::size_t size() const;
    std::uint64_t overflowCount() const;

private:
    static constexpr std::size_t kLowWater = kCapacity / 2;
    static constexpr std::size_t kMask = kCapacity - 1;
    static_assert((kCapacity & kMask) == 0);

    mutable std::mutex mutex_;
    std::condition_variable frameQueued_;
    std::condition_variable roomFreed_;
    std::vector<CanFrame> ring_ = std::vector<CanFrame>(kCapacity); // 1.5 MiB: on the heap
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::uint64_t overflowCount_ = 0;
    std::int64_t clearedAtNs_ = 0;  // pushed frames received before this are dropped, not counted
    std::uint64_t openCount_ = 0;  // a reader leaves when it changes: closed and opened again
    bool open_ = false;
};
