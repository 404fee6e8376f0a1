// The one thread on which every Qt SerialBus device of the library lives and is called. Qt's
// devices need an event loop, and the library is called from any thread, also by programs without
// a Qt application object. With an application object the bus thread is a QThread; without one it
// is a thread of its own that creates a private QCoreApplication (a QThread's event loop runs no
// queued calls when there is no application object).
//
// Jobs travel through a queue of our own under a std::mutex and the Qt event only wakes the
// thread, so the hand-over is visible to ThreadSanitizer. Jobs run one at a time in the order they
// were queued; a job that runs a nested event loop does not let later jobs start inside it.
//
// The thread ends at shutdown(): when the application object is destroyed, when the module is
// unloaded or when the process exits. It first runs the registered closers on the bus thread.
#pragma once

#include <functional>

namespace QtBusThread {

using Job = std::function<void()>;

// Runs `job` on the bus thread and waits for it (at once when called on the bus thread); starts
// the thread when it is not running, unless `start` is false. False when the job did not run.
bool call(Job job, bool start = true);
// Queues `job` for the bus thread without waiting. False when the thread is not running.
bool post(Job job);

// Closers run on the bus thread at shutdown; returns an id for removeCloser.
int addCloser(Job closer);
void removeCloser(int id);

// Runs the closers, ends the thread and waits for it. A later call() starts a new thread.
void shutdown();

} // namespace QtBusThread
