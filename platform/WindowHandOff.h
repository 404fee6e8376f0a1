// Hands changes from a worker thread to the window thread, applied there one at a time in the
// order they were made, the worker waiting until its change has been applied.
//
// A single-slot mailbox: the worker publishes, spins briefly, then sleeps; the window thread,
// woken once through its event loop, keeps draining for a short idle window and never for more
// than a few ms at a stretch, so input and painting keep their turn. After Close (the window is
// gone) changes are dropped and a waiting worker is released.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

namespace platform {

// A cheap copyable handle: a worker keeps its own copy, so the hand-off outlives the window.
class WindowHandOff {
public:
    // Construct on the window thread; it is the thread changes are applied on. Call Close on that
    // thread before the window goes. `afterChanges`, when given, runs on the window thread after
    // each run of changes (one drain, or one change applied at once), before anything else runs
    // there: work that no change reads may wait for it.
    explicit WindowHandOff(std::function<void()> afterChanges = {});

    // Applies `change` (callable as change()) on the window thread. On the window thread it runs
    // at once; from another thread it waits until applied, which takes the window thread's event
    // loop. Returns false when the change was dropped (closed).
    template <typename Change>
    bool Apply(Change&& change) const
    {
        using Callable = std::remove_reference_t<Change>;
        return ApplyChange(ChangeRef{const_cast<void*>(static_cast<const void*>(std::addressof(change))),
                                     [](void* callable) { (*static_cast<Callable*>(callable))(); }});
    }

    // From now on every change is dropped, and a worker waiting in Apply returns false.
    void Close() const;

    // A change by reference: valid while its Apply runs, so handing one over allocates nothing.
    struct ChangeRef {
        void* callable;
        void (*run)(void* callable);
        void operator()() const { run(callable); }
    };

    struct Shared;

private:
    bool ApplyChange(ChangeRef change) const;

    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
