/*
 * Keeps frames in a ring under one mutex, with head_ at the oldest frame and size_ counting on
 * from it, so emptying it only takes zeroing size_. Readers sleep on frameQueued_ and producers on
 * roomFreed_; state changes under the lock, and wake-ups go out after it is released.
 */
#include "adapterlib/device/ReceiveFifo.h"

#include <algorithm>

void ReceiveFifo::open()
{
    std::lock_guard lock(mutex_);
    head_ = 0;
    size_ = 0;
    overflowCount_ = 0;
    clearedAtNs_ = 0;
    ++openCount_;
    open_ = true;
}

void ReceiveFifo::close()
{
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        size_ = 0;
    }
    frameQueued_.notify_all();
    roomFreed_.notify_all();
}

void ReceiveFifo::clear(std::int64_t now)
{
    {
        std::lock_guard lock(mutex_);
        size_ = 0;
        // A wall clock set back must not lower the mark, or frames already ruled out would be
        // taken again.
        clearedAtNs_ = std::max(clearedAtNs_, now);
    }
    roomFreed_.notify_all();
}

void ReceiveFifo::push(std::span<const CanFrame> frames)
{
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return;
        wasEmpty = size_ == 0;
        for (const CanFrame& frame : frames) {
            if (frame.receivedAtNs != 0 && frame.receivedAtNs < clearedAtNs_)
                continue;
            if (size_ == kCapacity) {
                ++overflowCount_;
                continue;
            }
            // With head_ at 65535 and size_ at 2, the sum 65537 wraps to slot 1.
            ring_[(head_ + size_) & kMask] = frame;
            ++size_;
        }
    }
    // Readers sleep only while the FIFO is empty, so a push behind queued frames has nobody to
    // wake.
    if (wasEmpty)
        frameQueued_.notify_all();
}

void ReceiveFifo::countLost(std::uint64_t count)
{
    std::lock_guard lock(mutex_);
    overflowCount_ += count;
}

bool ReceiveFifo::pop(CanFrame& frame, Clock::duration wait)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t session = openCount_;
    const auto readable = [&] { return size_ > 0 || !open_ || openCount_ != session; };
    if (!readable() && !frameQueued_.wait_until(lock, Clock::now() + wait, readable))
        return false;
    // A frame queued after a reopen belongs to the new session; a reader from the old one leaves
    // without it.
    if (size_ == 0 || openCount_ != session)
        return false;
    frame = ring_[head_];
    head_ = (head_ + 1) & kMask;
    --size_;
    // Equality suffices because each pop takes one frame: the wake-up comes on the way down
    // through 32768, not at every pop below it.
    if (size_ == kLowWater) {
        lock.unlock();
        roomFreed_.notify_one();
    }
    return true;
}

std::size_t ReceiveFifo::waitForRoom(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    const auto roomy = [&] { return size_ <= kLowWater || !open_; };
    if (!roomFreed_.wait_until(lock, deadline, roomy) || !open_)
        return 0;
    return kCapacity - size_;
}

std::size_t ReceiveFifo::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

std::uint64_t ReceiveFifo::overflowCount() const
{
    std::lock_guard lock(mutex_);
    return overflowCount_;
}
