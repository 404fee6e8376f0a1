// Hands changes from other threads to the window thread, applied there one at a time in the order
// they were handed over.
//
// A bounded queue: a worker queues its change and goes on with its work; it waits only while the
// queue is full, so memory stays bounded and a worker never runs further ahead of the window
// than twice the queue holds: the window thread takes the whole queue at once and applies it
// while the workers fill the queue again. A producer that must not wait (the Auto Send ticks)
// reserves a place in the queue before its work and fills it after, so its change keeps the place
// of the moment it began. The window thread applies queued changes in slices of a few ms, so input
// and painting keep their turn between slices. After a slice that emptied the queue it rests, and
// changes that come meanwhile wait for the rest's end (or a frame's end: ApplyDuringRest), however
// many there are, unless they fill a quarter of the queue: a steady stream wakes it once a rest,
// not once a change. A user action first applies everything queued (ApplyPending), so it acts
// after all it was shown to follow. Nobody spins: a side that has to wait sleeps. After Close (the
// window is gone) changes are dropped and waiting workers are released.
#pragma once

#include "platform/WindowWakeUp.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A cheap copyable handle: a worker keeps its own copy, so the hand-off outlives the window.
class WindowHandOff {
public:
    using Change = std::function<void()>;
    struct Shared;

    // What a flood of 4 million frames/s brings in 4 ms, while the window thread applies a slice
    // or waits for its turn on a busy machine (a quarter of it ends a rest): the worker goes on
    // meanwhile instead of waiting at a full queue. A stalled window leaves the rest to the
    // adapter's own FIFO.
    static constexpr std::size_t kDefaultCapacity = 16384;
    // The window thread's rest from the start of a slice that emptied the queue: what the window
    // is handed is shown only once its frame is over anyway, and the frame's end takes what was
    // handed over meanwhile (ApplyDuringRest). As long as a stream's frame
    // (Dialog::kStreamFrame): a steady stream is shown five times a second, each change within a
    // rest and a short frame of its coming, for a wake-up at each rest's end and one at its
    // frame's. Waking it every 40 ms, for changes the frame then held anyway, was most of its
    // wake-ups. A user action does not wait for the rest (ApplyPending).
    static constexpr std::chrono::milliseconds kRest{200};

    // Construct on the window thread; it is the thread changes are applied on. `makeWakeUp` gives
    // the wake-up (DialogItems::MakeWakeUp). Call Close on that thread before the window goes: the
    // wake-up goes with it. `afterChanges`, when given, runs on the window thread after each slice
    // of changes (or a change applied at once), before anything else runs there: work that no
    // change reads may wait for it. `capacity`: the changes queued before Post waits.
    explicit WindowHandOff(const MakeWindowWakeUp& makeWakeUp, std::function<void()> afterChanges = {},
                           std::size_t capacity = kDefaultCapacity);

    // Queues `change` behind every change queued before it and returns without waiting for it to
    // be applied; from a worker it waits while `capacity` changes are queued and not yet taken by
    // the window thread. On the window thread it runs at once. Returns false when the change was
    // dropped (closed).
    bool Post(Change change) const;
    // The same, but waits for room only while `mayWait` is true: a worker told to stop never waits
    // for the window thread (see ReleaseWaitingWorkers).
    bool Post(Change change, const std::atomic<bool>& mayWait) const;

    // A place in the queue behind every change queued so far, for a change not known yet; never
    // waits for room. Changes queued after it are applied only once it is filled, or once
    // `keptFor` has passed: then the place is given up, the changes behind it go on, and its
    // change, should it still come, is applied where it is then. Not for the window thread.
    enum class Place : uint64_t { None = 0 };
    Place Reserve(std::chrono::milliseconds keptFor) const;
    // The change for a reserved place (any thread, once per place); dropped after Close.
    void Fill(Place place, Change change) const;

    // Window thread: while the returned hold lasts, workers wait in Post as at a full queue (their
    // `mayWait` still lets them go). A user action holds them while it acts, so that nothing a
    // worker receives meanwhile is shown ahead of the action; a worker then holds at most the
    // one change in hand.
    class WorkersHeld {
    public:
        explicit WorkersHeld(std::shared_ptr<Shared> shared);
        ~WorkersHeld();
        WorkersHeld(WorkersHeld&& other) noexcept = default;
        WorkersHeld(const WorkersHeld&) = delete;
        WorkersHeld& operator=(const WorkersHeld&) = delete;
        WorkersHeld& operator=(WorkersHeld&&) = delete;

    private:
        std::shared_ptr<Shared> m_shared;
    };
    [[nodiscard]] WorkersHeld HoldWorkers() const;

    // Window thread: applies every change queued so far, now, up to a reserved place not yet
    // filled, and ends the rest: what is handed over next (the bus's answer to a click) does not
    // wait for it. A user action calls it first.
    void ApplyPending() const;

    // Window thread, as a frame of held changes ends: while it rests, what came meanwhile is
    // applied now (a slice of it at most), so it is shown in that frame. Nothing while changes are
    // being applied (the frame ended within one, a modal loop's or a message's) or while a slice is
    // due anyway: changes keep their order.
    void ApplyDuringRest() const;

    // Window thread: `afterChanges` (see the constructor) from now on; empty for none.
    void SetAfterChanges(std::function<void()> afterChanges) const;

    // Workers waiting for room in Post look at their `mayWait` again: one whose flag is now false
    // queues its change beyond the capacity and returns. For the window thread, after clearing a
    // worker's flag and before waiting for its end.
    void ReleaseWaitingWorkers() const;

    // From now on every change is dropped, queued ones too, and workers waiting for room return
    // false.
    void Close() const;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
