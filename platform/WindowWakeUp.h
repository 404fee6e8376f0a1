// Gets the window thread to come and look: another thread leaves its work in a queue of its own
// and wakes the window thread, which runs the wake-up's handler from its message loop (modal
// loops included). Nothing travels with a wake-up, so every hand-over of data stays in code
// whose locks are our own (and visible to the thread checker).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class WindowWakeUp {
public:
    // Window thread: the handler never runs after.
    virtual ~WindowWakeUp() = default;

    // Any thread: the handler runs soon on the window thread. Calls before it runs may be merged
    // into one run.
    virtual void Wake() = 0;
    // Window thread: the handler runs once `delay` has passed (at the window timers' resolution).
    // Asking again before then replaces the earlier request.
    virtual void WakeAfter(std::chrono::milliseconds delay) = 0;
};

// Makes a wake-up for `handler`; called on the window thread.
using MakeWindowWakeUp = std::function<std::unique_ptr<WindowWakeUp>(std::function<void()> handler)>;

} // namespace platform
