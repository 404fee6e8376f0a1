// Open, Close and the receive worker: connecting to one channel of the adapter, and while
// connected a background worker that counts and logs every received frame.
#pragma once

#include "adapter/AdapterApi.h"
#include "platform/WorkerThread.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class DialogItems;
}
class TrafficDisplay;
class WindowTurn;

class Connection {
public:
    // How the worker is started; tests replace it to make thread creation fail.
    using WorkerStarter = std::function<std::shared_ptr<platform::WorkerThread>(std::function<void()> body)>;

    using Clock = std::chrono::steady_clock;
    // How long Close waits for an Auto Send tick inside the library and for the worker, together.
    static constexpr std::chrono::milliseconds kCloseWait{1000};

    Connection(platform::DialogItems& dialog, TrafficDisplay& display, WindowTurn& turn, const AdapterApi& api);
    ~Connection();

    void Open(); // button 1001, within a user action
    // Button 1002: the close sequence, waiting for CAN_Disconnect and the worker until `deadline`
    // (Close's start plus kCloseWait, shared with the stop of Auto Send). Not within a user
    // action: it calls CAN_Disconnect even while another call holds the library's turn (the
    // disconnect may free one stuck there).
    void Close(Clock::time_point deadline);
    void OnWindowDestroyed(Clock::time_point deadline); // the same close sequence, once the window is gone

    // The starter used unless replaced: the worker runs at once, at raised priority.
    static std::shared_ptr<platform::WorkerThread> StartWorkerAtRaisedPriority(std::function<void()> body);
    void SetWorkerStarter(WorkerStarter starter);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
