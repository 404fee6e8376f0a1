#include "platform/WindowHandOff.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The longest the window thread applies changes at a stretch before input and painting get their
// turn.
constexpr auto kSliceLength = std::chrono::milliseconds(4);
// Changes taken from the queue under one lock.
constexpr std::size_t kChunk = 256;
// Changes applied between two reads of the clock (a read can cost as much as a change on a
// virtual machine).
constexpr unsigned kChangesPerClockRead = 16;

const std::atomic<bool> kAlwaysWait{true};

} // namespace

struct WindowHandOff::Shared : std::enable_shared_from_this<Shared> {
    Shared(PostToWindowThread poster, std::function<void()> whenChangesApplied, std::size_t queueCapacity)
        : windowThread(std::this_thread::get_id()), capacity(queueCapacity == 0 ? 1 : queueCapacity),
          post(std::move(poster)), afterChanges(std::move(whenChangesApplied))
    {
    }

    bool OnWindowThread() const { return std::this_thread::get_id() == windowThread; }

    // Under `mutex`, any thread: makes the window thread's event loop call Drain, unless a wake-up
    // is already on its way.
    void WakeLocked()
    {
        if (wakePending || closed)
            return;
        wakePending = true;
        post([shared = weak_from_this()] {
            if (const auto alive = shared.lock())
                alive->Drain();
        });
    }

    // Worker: queues `change`, first waiting for room while `mayWait` (null: never) is true;
    // returns its sequence number, 0 when dropped.
    uint64_t Queue(Change&& change, const std::atomic<bool>* mayWait)
    {
        std::unique_lock lock(mutex);
        if (mayWait != nullptr) {
            ++waitingForRoom;
            roomFreed.wait(lock, [&] { return closed || outstanding < capacity || !mayWait->load(); });
            --waitingForRoom;
        }
        if (closed)
            return 0;
        queue.push_back(std::move(change));
        ++outstanding;
        WakeLocked();
        return ++queued;
    }

    // Window thread, woken by a posted event: applies queued changes in order until none is left
    // or the slice is used up; then, when some are left, asks to be woken again and returns.
    void Drain()
    {
        std::unique_lock lock(mutex);
        wakePending = false; // a change queued from now on wakes again
        const Clock::time_point sliceEnd = Clock::now() + kSliceLength;
        unsigned applied = 0;
        bool sliceOver = false;
        while (!closed && !sliceOver) {
            if (inHand.empty()) {
                const std::size_t take = std::min(kChunk, queue.size());
                if (take == 0)
                    break;
                inHand.insert(inHand.end(), std::make_move_iterator(queue.begin()),
                              std::make_move_iterator(queue.begin() + static_cast<std::ptrdiff_t>(take)));
                queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
            }
            lock.unlock();
            std::size_t done = 0;
            while (done < inHand.size() && !closed) {
                inHand[done++]();
                if (++applied % kChangesPerClockRead == 0 && Clock::now() >= sliceEnd) {
                    sliceOver = true;
                    break;
                }
            }
            inHand.erase(inHand.begin(), inHand.begin() + static_cast<std::ptrdiff_t>(done));
            lock.lock();
            if (closed) {
                inHand.clear(); // a change closed the hand-off: the rest is dropped with the queue
                break;
            }
            outstanding -= done;
            appliedCount += done;
            if (waitingForRoom > 0)
                roomFreed.notify_all();
            if (waitingForApplied > 0)
                changeApplied.notify_all();
        }
        if (!closed && (!inHand.empty() || !queue.empty()))
            WakeLocked();
        lock.unlock();
        if (applied > 0)
            AfterChanges();
    }

    // The hook belongs to the window: never after Close, even when a change closed the hand-off.
    void AfterChanges()
    {
        if (afterChanges && !IsClosed())
            afterChanges();
    }

    bool IsClosed()
    {
        std::lock_guard lock(mutex);
        return closed;
    }

    // Window thread: the change runs now, ahead of any queued one.
    bool RunHere(const Change& change)
    {
        if (IsClosed())
            return false;
        change();
        AfterChanges();
        return true;
    }

    bool QueueAndWait(Change&& change)
    {
        const uint64_t sequence = Queue(std::move(change), &kAlwaysWait);
        if (sequence == 0)
            return false;
        std::unique_lock lock(mutex);
        ++waitingForApplied;
        changeApplied.wait(lock, [&] { return appliedCount >= sequence || closed; });
        --waitingForApplied;
        return appliedCount >= sequence;
    }

    void ReleaseWaitingWorkers()
    {
        std::lock_guard lock(mutex); // a worker checks its flag under it, then sleeps
        roomFreed.notify_all();
    }

    void Close()
    {
        std::deque<Change> dropped;
        std::lock_guard lock(mutex);
        closed = true;
        dropped.swap(queue);
        outstanding = 0;
        roomFreed.notify_all();
        changeApplied.notify_all();
    }

    const std::thread::id windowThread;
    const std::size_t capacity;
    const PostToWindowThread post;           // not after Close: the window may be gone
    const std::function<void()> afterChanges; // window thread

    std::mutex mutex; // guards everything below but `inHand`
    std::condition_variable roomFreed;
    std::condition_variable changeApplied;
    std::deque<Change> queue;
    std::size_t outstanding = 0; // queued or in hand, not yet applied
    uint64_t queued = 0;         // changes queued so far
    uint64_t appliedCount = 0;   // of those, applied so far (in order)
    int waitingForRoom = 0;
    int waitingForApplied = 0;
    bool wakePending = false;
    std::atomic<bool> closed{false}; // set on the window thread, under `mutex`

    std::deque<Change> inHand; // window thread: taken from the queue, not yet applied
};

WindowHandOff::WindowHandOff(PostToWindowThread post, std::function<void()> afterChanges, std::size_t capacity)
    : m_shared(std::make_shared<Shared>(std::move(post), std::move(afterChanges), capacity))
{
}

bool WindowHandOff::Post(Change change) const
{
    return Post(std::move(change), kAlwaysWait);
}

bool WindowHandOff::Post(Change change, const std::atomic<bool>& mayWait) const
{
    if (m_shared->OnWindowThread())
        return m_shared->RunHere(change);
    return m_shared->Queue(std::move(change), &mayWait) != 0;
}

bool WindowHandOff::PostWithoutWaiting(Change change) const
{
    if (m_shared->OnWindowThread())
        return m_shared->RunHere(change);
    return m_shared->Queue(std::move(change), nullptr) != 0;
}

bool WindowHandOff::ApplyAndWait(Change change) const
{
    if (m_shared->OnWindowThread())
        return m_shared->RunHere(change);
    return m_shared->QueueAndWait(std::move(change));
}

void WindowHandOff::ReleaseWaitingWorkers() const
{
    m_shared->ReleaseWaitingWorkers();
}

void WindowHandOff::Close() const
{
    m_shared->Close();
}

} // namespace platform
