// A background thread that releases itself when its body returns, while whoever started it can
// still wait for its end with a time-out: our stand-in for a self-deleting CWinThread and
// WaitForSingleObject on its handle.
#pragma once

#include "platform/ThreadPriority.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class WorkerThread {
public:
    using Priority = ThreadPriority;

    // Starts `body` at once. Returns nullptr when the thread cannot be created.
    static std::shared_ptr<WorkerThread> Start(std::function<void()> body, Priority priority);

    // True when the body has returned; false when `timeout` passed first.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    void WaitForEnd(); // for as long as it takes
    bool HasEnded() const;

    // Shared state between the thread and the handles; public for make_shared only.
    struct State;
    explicit WorkerThread(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
