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

namespace platform {

// A cheap copyable handle: a worker keeps its own copy, so the hand-off outlives the window.
class WindowHandOff {
public:
    // Construct on the window thread; it is the thread changes are applied on. Call Close on that
    // thread before the window goes.
    WindowHandOff();

    // Applies `change` on the window thread. On the window thread it runs at once; from another
    // thread it waits until applied, which takes the window thread's event loop. Returns false
    // when the change was dropped (closed).
    bool Apply(const std::function<void()>& change) const;

    // From now on every change is dropped, and a worker waiting in Apply returns false.
    void Close() const;

    struct Shared;
private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
