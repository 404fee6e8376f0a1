// Runs the window thread's event loop until a condition holds, or gives up after a generous time.
// One file per window back end: ProcessEventsUntil.cpp (Qt), tests/windows/ProcessEventsUntil_win32.cpp.
#pragma once

#include <chrono>
#include <functional>
#include <future>

bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs the event loop until `worker` has finished. When it has not within `timeout`, calls
// `release`, which must let the worker end (close what it waits on), and returns false: the test
// then fails instead of hanging in the future's destructor.
template <typename T>
bool ProcessEventsUntilFinished(std::future<T>& worker, const std::function<void()>& release,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    if (ProcessEventsUntil([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           timeout))
        return true;
    release();
    return false;
}

// Runs the event loop for `duration`.
inline void ProcessEventsFor(std::chrono::milliseconds duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    ProcessEventsUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration + std::chrono::seconds(1));
}
