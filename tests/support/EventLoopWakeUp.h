// The Qt window thread's wake-up for a hand-off made without a window: the thread's event loop.
#pragma once

#include "platform/WindowWakeUp.h"
#include "platform/widgets/EventLoopWakeUp.h"

inline platform::MakeWindowWakeUp TheEventLoopsWakeUp()
{
    return [](std::function<void()> handler) { return platform::MakeEventLoopWakeUp(std::move(handler)); };
}
