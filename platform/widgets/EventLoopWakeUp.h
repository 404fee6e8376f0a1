// The window thread's wake-up on Qt: an eventfd watched by the thread's event loop, and a
// single-shot timer for a wake-up later.
#pragma once

#include "platform/WindowWakeUp.h"

namespace platform {

// For the calling thread's event loop.
std::unique_ptr<WindowWakeUp> MakeEventLoopWakeUp(std::function<void()> handler);

} // namespace platform
