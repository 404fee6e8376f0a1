#include "platform/WindowHandOff.h"

#include "platform/InheritingMutex.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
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

// The shortest rest between two slices (the window timers' resolution).
constexpr auto kShortestRest = std::chrono::milliseconds(1);

const std::atomic<bool> kAlwaysWait{true};

// A queued change, or a reserved place (whose change comes later, through `filled`, unless
// `givenUpAt` passes first).
struct Entry {
    WindowHandOff::Change change;
    WindowHandOff::Place place = WindowHandOff::Place::None;
    Clock::time_point givenUpAt = Clock::time_point::max();
};

} // namespace

struct WindowHandOff::Shared {
    Shared(const MakeWindowWakeUp& makeWakeUp, std::function<void()> whenChangesApplied, std::size_t queueCapacity)
        : windowThread(std::this_thread::get_id()), capacity(queueCapacity == 0 ? 1 : queueCapacity),
          afterChanges(std::move(whenChangesApplied)), wakeUp(makeWakeUp([this] { OnWake(); }))
    {
    }

    bool OnWindowThread() const { return std::this_thread::get_id() == windowThread; }

    // Under `mutex`, any thread: makes sure the window thread comes to the queue, unless it is on
    // its way or resting (then it comes at the rest's end).
    void WakeLocked()
    {
        if (windowComes || closed)
            return;
        windowComes = true;
        wakeUp->Wake();
    }

    // Any thread but the window's: queues `entry`, first waiting for room while `mayWait` (null:
    // never) is true; false when dropped.
    bool Queue(Entry&& entry, const std::atomic<bool>* mayWait)
    {
        std::unique_lock lock(mutex);
        if (mayWait != nullptr) {
            ++waitingForRoom;
            roomFreed.wait(lock, [&] { return closed || (workersHeld == 0 && queue.size() < capacity) || !mayWait->load(); });
            --waitingForRoom;
        }
        if (closed)
            return false;
        queue.push_back(std::move(entry));
        if (resting && queue.size() >= capacity / 4) {
            resting = false;
            wakeUp->Wake();
        }
        WakeLocked();
        return true;
    }

    Place Reserve(std::chrono::milliseconds keptFor)
    {
        const auto place = static_cast<Place>(nextPlace.fetch_add(1) + 1);
        return Queue(Entry{{}, place, Clock::now() + keptFor}, nullptr) ? place : Place::None;
    }

    void Fill(Place place, Change&& change)
    {
        std::lock_guard lock(mutex);
        if (closed || place == Place::None)
            return;
        if (givenUp.erase(place) > 0)
            queue.push_back(Entry{std::move(change)}); // late: behind what went on meanwhile
        else
            filled.emplace(place, std::move(change));
        WakeLocked(); // the window thread may be held at this very place
    }

    void HoldWorkers()
    {
        std::lock_guard lock(mutex);
        ++workersHeld;
    }

    void ReleaseWorkers()
    {
        std::lock_guard lock(mutex);
        if (--workersHeld == 0)
            roomFreed.notify_all();
    }

    // Window thread, from its message loop: one slice of changes. More ready than a slice holds:
    // woken again at once, after input and painting had their turn. The queue emptied: it rests
    // (kRest from the slice's start), and what comes meanwhile waits for the rest's end unless it
    // fills a quarter of the queue. Held at a reserved place: until its fill or its giving up.
    // Nothing applied: idle until woken.
    void OnWake()
    {
        ++wakeDepth;
        const Clock::time_point sliceStart = Clock::now();
        const Clock::time_point sliceEnd = sliceStart + kSliceLength;
        const std::size_t applied = ApplyQueued(sliceEnd, false);
        --wakeDepth;
        std::unique_lock lock(mutex);
        if (closed) {
            if (wakeDepth == 0)
                DropWakeUp(lock); // closed by a change: the wake-up goes once its handler is done
            return;
        }
        const bool ready = ReadyLocked();
        resting = !ready && applied > 0 && inHand.empty();
        windowComes = ready || resting;
        if (ready)
            wakeUp->Wake();
        else if (resting)
            WakeAfterLocked(sliceStart + WindowHandOff::kRest);
        else if (!inHand.empty())
            WakeAfterLocked(inHand.front().givenUpAt); // held at a place: a fill still wakes it at once
    }

    void WakeAfterLocked(Clock::time_point when)
    {
        wakeUp->WakeAfter(std::max(kShortestRest, std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now())));
    }

    // Window thread: takes what is queued once the changes in hand are through (all of it at once
    // with `everything`), and applies the changes in hand in order, until none is left, `until` has
    // passed, or a reserved place not yet filled is next. Returns how many.
    //
    // Taking the whole list frees the queue's room at once: the workers fill it again while this
    // thread applies what it took, so in a flood neither side waits for the other's turn.
    std::size_t ApplyQueued(Clock::time_point until, bool everything)
    {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return 0;
            if (inHand.empty()) {
                inHand.swap(queue);
            } else if (everything) {
                std::move(queue.begin(), queue.end(), std::back_inserter(inHand));
                queue.clear();
            }
            if (waitingForRoom > 0 && queue.empty())
                roomFreed.notify_all();
        }
        std::size_t applied = 0;
        ++applyDepth;
        while (!inHand.empty() && !closed && TakeFillOfNext()) {
            const Change change = std::move(inHand.front().change);
            inHand.pop_front();
            if (!change)
                continue; // a place given up
            change();
            ++applied;
            if (applied % kChangesPerClockRead == 0 && Clock::now() >= until)
                break;
        }
        --applyDepth;
        // The hook belongs to the window: never after Close (a change may have closed it).
        if (applied > 0 && afterChanges && !closed)
            afterChanges();
        return applied;
    }

    // Window thread, after a user action applied what was queued: what comes next wakes it as it
    // comes. The rest's own wake-up still comes and finds the queue as it is then.
    void EndRest()
    {
        std::lock_guard lock(mutex);
        if (!resting || closed)
            return;
        resting = false;
        windowComes = false;
        if (ReadyLocked())
            WakeLocked();
    }

    // Window thread: see WindowHandOff::ApplyDuringRest.
    void ApplyDuringRest()
    {
        if (applyDepth > 0)
            return;
        {
            std::lock_guard lock(mutex);
            if (!resting || closed)
                return;
        }
        ApplyQueued(Clock::now() + kSliceLength, false);
    }

    // Window thread: true when the next change in hand can be applied (a reserved place's change
    // taken out of `filled`, or the place given up: no change).
    bool TakeFillOfNext()
    {
        Entry& next = inHand.front();
        if (next.place == Place::None)
            return true;
        std::lock_guard lock(mutex);
        const auto found = filled.find(next.place);
        if (found != filled.end()) {
            next.change = std::move(found->second);
            filled.erase(found);
        } else if (Clock::now() >= next.givenUpAt) {
            givenUp.insert(next.place);
        } else {
            return false;
        }
        next.place = Place::None;
        return true;
    }

    // Under `mutex`: a change can be applied now.
    bool ReadyLocked() const
    {
        if (inHand.empty())
            return !queue.empty();
        const Entry& next = inHand.front();
        return next.place == Place::None || filled.contains(next.place) || Clock::now() >= next.givenUpAt;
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
        std::unique_lock lock(mutex);
        closed = true;
        dropped.swap(queue);
        droppedFills.swap(filled);
        inHand.clear();
        roomFreed.notify_all();
        if (wakeDepth == 0)
            DropWakeUp(lock);
    }

    // Window thread, under `mutex` (producers wake through it): the wake-up goes, outside the lock.
    void DropWakeUp(std::unique_lock<InheritingMutex>& lock)
    {
        std::unique_ptr<WindowWakeUp> gone = std::move(wakeUp);
        lock.unlock();
    }

    const std::thread::id windowThread;
    const std::size_t capacity;
    std::function<void()> afterChanges; // window thread
    std::atomic<uint64_t> nextPlace{0};
    int wakeDepth = 0; // window thread: handlers of the wake-up running (a change may run a modal loop)
    int applyDepth = 0; // window thread: changes being applied (a change may run a modal loop)

    InheritingMutex mutex; // guards everything below but `inHand`
    std::condition_variable_any roomFreed;
    std::deque<Entry> queue;           // handed over, not yet taken by the window thread; its
                                       // size is what Post waits on
    std::map<Place, Change> filled;    // changes for reserved places not yet applied
    std::set<Place> givenUp;           // places given up, their changes not come yet
    int waitingForRoom = 0;
    int workersHeld = 0; // user actions under way: workers wait
    bool windowComes = false; // woken, or resting: a change need not wake it
    bool resting = false;     // after a slice that emptied the queue, until kRest is over
    std::unique_ptr<WindowWakeUp> wakeUp; // null after Close
    std::atomic<bool> closed{false}; // set on the window thread, under `mutex`

    std::deque<Entry> inHand; // window thread: taken from the queue, not yet applied
};

WindowHandOff::WindowHandOff(const MakeWindowWakeUp& makeWakeUp, std::function<void()> afterChanges, std::size_t capacity)
    : m_shared(std::make_shared<Shared>(makeWakeUp, std::move(afterChanges), capacity))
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
    return m_shared->Queue(Entry{std::move(change)}, &mayWait);
}

WindowHandOff::Place WindowHandOff::Reserve(std::chrono::milliseconds keptFor) const
{
    return m_shared->Reserve(keptFor);
}

WindowHandOff::WorkersHeld::WorkersHeld(std::shared_ptr<Shared> shared) : m_shared(std::move(shared))
{
    m_shared->HoldWorkers();
}

WindowHandOff::WorkersHeld::~WorkersHeld()
{
    if (m_shared != nullptr)
        m_shared->ReleaseWorkers();
}

WindowHandOff::WorkersHeld WindowHandOff::HoldWorkers() const
{
    return WorkersHeld(m_shared);
}

void WindowHandOff::Fill(Place place, Change change) const
{
    m_shared->Fill(place, std::move(change));
}

void WindowHandOff::ApplyPending() const
{
    m_shared->ApplyQueued(Clock::time_point::max(), true);
    m_shared->EndRest();
}

void WindowHandOff::ApplyDuringRest() const
{
    m_shared->ApplyDuringRest();
}

void WindowHandOff::SetAfterChanges(std::function<void()> afterChanges) const
{
    m_shared->afterChanges = std::move(afterChanges);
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
