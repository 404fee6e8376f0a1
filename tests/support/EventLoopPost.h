// The Qt window thread's queue for a hand-off made without a window: one for the test program's
// event loop, made on the window thread at the first call.
#pragma once

#include "platform/WindowHandOff.h"
#include "platform/widgets/Application.h"

#include <QCoreApplication>

inline platform::WindowHandOff::PostToWindowThread PostToTheEventLoop()
{
    static platform::EventLoopQueue* const queue = new platform::EventLoopQueue(QCoreApplication::instance());
    return [](std::function<void()> task) { queue->Post(std::move(task)); };
}
