// Open, Close and the receive worker: connecting to one channel of the adapter, and while
// connected a background worker that counts and logs every received frame.
#pragma once

#include "adapter/AdapterApi.h"
#include "platform/WorkerThread.h"

#include <functional>
#include <memory>

namespace platform {
class DialogItems;
}
class TrafficDisplay;

class Connection {
public:
    // How the worker is started; tests replace it to make thread creation fail.
    using WorkerStarter = std::function<std::shared_ptr<platform::WorkerThread>(std::function<void()> body)>;

    Connection(platform::DialogItems& dialog, TrafficDisplay& display, const AdapterApi& api);
    ~Connection();

    void Open();            // button 1001
    void Close();           // button 1002: the close sequence
    void OnWindowDestroyed(); // the same close sequence, once the window is gone

    // The starter used unless replaced: the worker runs at once, at raised priority.
    static std::shared_ptr<platform::WorkerThread> StartWorkerAtRaisedPriority(std::function<void()> body);
    void SetWorkerStarter(WorkerStarter starter);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
