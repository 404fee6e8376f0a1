// The Qt window thread's queue for a hand-off made without a window: the application's event loop.
#pragma once

#include "platform/WindowHandOff.h"
#include "platform/widgets/Application.h"

#include <QCoreApplication>

inline platform::WindowHandOff::PostToWindowThread PostToTheEventLoop()
{
    return [](std::function<void()> task) { platform::PostToEventLoop(QCoreApplication::instance(), std::move(task)); };
}
