#include "platform/WindowHandOff.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The longest the window thread applies changes at a stretch before input and painting get their
// turn.
constexpr auto kSliceLength = std::chrono::milliseconds(4);
// Changes applied between two reads of the clock (a read can cost as much as a change on a
// virtual machine).
constexpr unsigned kChangesPerClockRead = 16;

const std::atomic<bool> kAlwaysWait{true};

// A queued change, or a reserved place (whose change comes later, through `filled`).
struct Entry {
    WindowHandOff::Change change;
    WindowHandOff::Place place = WindowHandOff::Place::None;
};

} // namespace

struct WindowHandOff::Shared : std::enable_shared_from_this<Shared> {
    Shared(PostToWindowThread poster, std::function<void()> whenChangesApplied, std::size_t queueCapacity)
        : windowThread(std::this_thread::get_id()), capacity(queueCapacity == 0 ? 1 : queueCapacity),
          post(std::move(poster)), afterChanges(std::move(whenChangesApplied))
    {
    }

    bool OnWindowThread() const { return std::this_thread::get_id() == windowThread; }

    // Under `mutex`, any thread: makes the window thread's message loop call Drain, unless a
    // wake-up is already on its way.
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

    // Any thread but the window's: queues `entry`, first waiting for room while `mayWait` (null:
    // never) is true; returns its sequence number, 0 when dropped.
    uint64_t Queue(Entry&& entry, const std::atomic<bool>* mayWait)
    {
        std::unique_lock lock(mutex);
        if (mayWait != nullptr) {
            ++waitingForRoom;
            roomFreed.wait(lock, [&] { return closed || outstanding < capacity || !mayWait->load(); });
            --waitingForRoom;
        }
        if (closed)
            return 0;
        queue.push_back(std::move(entry));
        ++outstanding;
        WakeLocked();
        return ++queued;
    }

    Place Reserve()
    {
        const auto place = static_cast<Place>(nextPlace.fetch_add(1) + 1);
        return Queue(Entry{{}, place}, nullptr) != 0 ? place : Place::None;
    }

    void Fill(Place place, Change&& change)
    {
        std::lock_guard lock(mutex);
        if (closed || place == Place::None)
            return;
        filled.emplace(place, std::move(change));
        WakeLocked(); // the window thread may be held at this very place
    }

    // Window thread, woken through its message loop: one slice of changes.
    void Drain()
    {
        ApplyQueued(Clock::now() + kSliceLength);
    }

    // Window thread: takes what is queued and applies the changes in hand in order, until none is
    // left, `until` has passed, or a reserved place not yet filled is next. Then, when some are
    // ready and left, asks to be woken again.
    void ApplyQueued(Clock::time_point until)
    {
        {
            std::lock_guard lock(mutex);
            wakePending = false; // a change queued from now on wakes again
            if (closed)
                return;
            if (inHand.empty())
                inHand.swap(queue); // the whole list at once: the producers wait less for the lock
            for (Entry& entry : queue)
                inHand.push_back(std::move(entry));
            queue.clear();
        }
        std::size_t applied = 0;
        while (!inHand.empty() && !closed && TakeFillOfNext()) {
            const Change change = std::move(inHand.front().change);
            inHand.pop_front();
            change();
            ++applied;
            if (applied % kChangesPerClockRead == 0 && Clock::now() >= until)
                break;
        }
        {
            std::lock_guard lock(mutex);
            if (closed)
                return; // a change closed the hand-off: the rest went with it
            outstanding -= applied;
            appliedCount += applied;
            if (waitingForRoom > 0)
                roomFreed.notify_all();
            if (waitingForApplied > 0)
                changeApplied.notify_all();
            if (!queue.empty() || (!inHand.empty() && NextIsReadyLocked()))
                WakeLocked();
        }
        // The hook belongs to the window: never after Close.
        if (applied > 0 && afterChanges && !closed)
            afterChanges();
    }

    // Window thread: true when the next change in hand can be applied (a reserved place's change
    // taken out of `filled`).
    bool TakeFillOfNext()
    {
        Entry& next = inHand.front();
        if (next.place == Place::None)
            return true;
        std::lock_guard lock(mutex);
        const auto found = filled.find(next.place);
        if (found == filled.end())
            return false;
        next.change = std::move(found->second);
        next.place = Place::None;
        filled.erase(found);
        return true;
    }

    bool NextIsReadyLocked() const
    {
        return inHand.front().place == Place::None || filled.contains(inHand.front().place);
    }

    // Window thread: the change runs now, ahead of any queued one.
    bool RunHere(const Change& change)
    {
        if (closed)
            return false;
        change();
        if (afterChanges && !closed)
            afterChanges();
        return true;
    }

    bool QueueAndWait(Change&& change)
    {
        const uint64_t sequence = Queue(Entry{std::move(change)}, &kAlwaysWait);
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

    // Window thread.
    void Close()
    {
        std::deque<Entry> dropped;
        std::map<Place, Change> droppedFills;
        std::lock_guard lock(mutex);
        closed = true;
        dropped.swap(queue);
        droppedFills.swap(filled);
        inHand.clear();
        outstanding = 0;
        roomFreed.notify_all();
        changeApplied.notify_all();
    }

    const std::thread::id windowThread;
    const std::size_t capacity;
    const PostToWindowThread post;           // not after Close: the window may be gone
    const std::function<void()> afterChanges; // window thread
    std::atomic<uint64_t> nextPlace{0};

    std::mutex mutex; // guards everything below but `inHand`
    std::condition_variable roomFreed;
    std::condition_variable changeApplied;
    std::deque<Entry> queue;           // handed over, not yet taken by the window thread
    std::map<Place, Change> filled;    // changes for reserved places not yet applied
    std::size_t outstanding = 0;       // queued or in hand, not yet applied
    uint64_t queued = 0;               // entries queued so far
    uint64_t appliedCount = 0;         // of those, applied so far (in order)
    int waitingForRoom = 0;
    int waitingForApplied = 0;
    bool wakePending = false;
    std::atomic<bool> closed{false}; // set on the window thread, under `mutex`

    std::deque<Entry> inHand; // window thread: taken from the queue, not yet applied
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
    return m_shared->Queue(Entry{std::move(change)}, &mayWait) != 0;
}

WindowHandOff::Place WindowHandOff::Reserve() const
{
    return m_shared->Reserve();
}

void WindowHandOff::Fill(Place place, Change change) const
{
    m_shared->Fill(place, std::move(change));
}

bool WindowHandOff::ApplyAndWait(Change change) const
{
    if (m_shared->OnWindowThread())
        return m_shared->RunHere(change);
    return m_shared->QueueAndWait(std::move(change));
}

void WindowHandOff::ApplyPending() const
{
    m_shared->ApplyQueued(Clock::time_point::max());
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
