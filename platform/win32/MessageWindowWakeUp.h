// The window thread's wake-up on Win32: a message-only window of the thread, woken by a posted
// message that carries nothing, or by its timer.
#pragma once

#include "platform/WindowWakeUp.h"

namespace platform {

// For the calling thread's message loop.
std::unique_ptr<WindowWakeUp> MakeMessageWindowWakeUp(std::function<void()> handler);

} // namespace platform
