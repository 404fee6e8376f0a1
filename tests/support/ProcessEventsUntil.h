// Runs the window thread's event loop until a condition holds, or gives up after a generous time.
#pragma once

#include <chrono>
#include <functional>

bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
