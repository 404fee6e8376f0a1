#include "connection/Connection.h"

#include "display/ButtonStates.h"
#include "display/TrafficDisplay.h"
#include "platform/DialogItems.h"
#include "platform/LocalTime.h"
#include "res/resource.h"
#include "turn/WindowTurn.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// How long Close waits for CAN_Disconnect at the least.
constexpr std::chrono::milliseconds kDisconnectGrace{100};

// One worker's stop flag, `ReceiveRunning`: every worker gets its own.
using RunningFlag = std::shared_ptr<std::atomic<bool>>;

void ReceiveOnce(const AdapterApi& api, ReceivedFrameReporter& reporter, const std::atomic<bool>& receiveRunning)
{
    FrameEvent event{FrameEvent::Direction::Received, {}, 1, {}};
    if (api.Receive_Block(&event.frame) != 1)
        return;
    event.time = platform::ReadWallClock();
    // Once told to stop, the worker does not wait for the window thread, which may be waiting for
    // it in the close sequence.
    reporter.Report(event, receiveRunning);
}

// The worker's body. It holds its own copies of everything it touches, so it may outlive the
// window; the pace is set by the library's blocking receive, and by the window only when the
// queue of frames not yet shown is full.
std::function<void()> ReceiveLoop(AdapterApi api, RunningFlag receiveRunning,
                                  std::shared_ptr<ReceivedFrameReporter> reporter)
{
    return [api, receiveRunning, reporter] {
        do
            ReceiveOnce(api, *reporter, *receiveRunning);
        while (receiveRunning->load());
    };
}

} // namespace

struct Connection::Private {
    Private(platform::DialogItems& window, TrafficDisplay& traffic, WindowTurn& windowTurn, const AdapterApi& adapter)
        : dialog(window), display(traffic), turn(windowTurn), api(adapter)
    {
    }

    // The rest of Open, once CAN_Connect has answered `result`.
    void Connected(int channel, int result)
    {
        if (result != 1) {
            dialog.MessageBox("Connect to CAN BUS device failed!!!");
            return;
        }
        display.SetStatus("Connect to CAN BUS device success.");
        display.ConnectedTo(channel);

        receiveRunning = std::make_shared<std::atomic<bool>>(true);
        worker = startWorker(ReceiveLoop(api, receiveRunning, display.ReceivedFrames()));
        if (worker == nullptr) {
            receiveRunning->store(false);
            // Leave no adapter connected behind buttons that say disconnected.
            turn.Call<int>([api = api] { return api.Disconnect(); }, [](int) {});
            display.SetStatus("Create a new thread failed!!!");
            return;
        }

        turn.CallFilling<uint8_t>(api.ReadFWVersion, [this](int read, uint8_t version) {
            dialog.SetItemText(IDC_EDIT_FW_VERSION, read == 1 ? std::to_string(version) : std::string("?"));
        });
        // Also while the version has not come: Close must stay at hand.
        EnterConnectedState(dialog);
    }

    // Not within a user action: the library's turn may belong to an Auto Send tick stuck in the
    // library, and CAN_Disconnect must not wait for it.
    void RunCloseSequence(Clock::time_point deadline)
    {
        turn.ApplyPending();
        EnterDisconnectedState(dialog);
        // A disconnect that answers at once is waited for even when a stuck tick took the time.
        turn.CallOutsideTurn([api = api] { api.Disconnect(); }, std::max(deadline, Clock::now() + kDisconnectGrace));
        if (worker != nullptr && receiveRunning->load()) {
            receiveRunning->store(false);
            display.SetStatus("Wait for thread end.");
            // A worker waiting for room to hand its frame over would otherwise wait for this
            // thread: it queues the frame and ends. The wait is for a worker stuck in the library.
            turn.ReleaseWaitingWorkers();
            const auto left = std::max(deadline - Clock::now(), Clock::duration(0));
            worker->WaitForEnd(std::chrono::ceil<std::chrono::milliseconds>(left)); // else it ends on its own later
        }
        // What the worker took from the library before it ended shows before "Close.".
        turn.ApplyPending();
        display.SetStatus("Close.");
        display.FlushRecord();
    }

    platform::DialogItems& dialog;
    TrafficDisplay& display;
    WindowTurn& turn;
    const AdapterApi& api;
    WorkerStarter startWorker = Connection::StartWorkerAtRaisedPriority;
    // The worker of the latest Open that connected, and its flag. Kept after Close.
    std::shared_ptr<platform::WorkerThread> worker;
    RunningFlag receiveRunning;
};

Connection::Connection(platform::DialogItems& dialog, TrafficDisplay& display, WindowTurn& turn, const AdapterApi& api)
    : d(std::make_unique<Private>(dialog, display, turn, api))
{
}

Connection::~Connection() = default;

void Connection::Open()
{
    const int channel = d->dialog.ComboGetCurSel(IDC_COMBO_CHANNEL) == 1 ? kChannelCan2 : kChannelCan1;
    d->turn.Call<int>([api = d->api, channel] { return api.Connect(channel); },
                      [d = d.get(), channel](int result) { d->Connected(channel, result); });
}

void Connection::Close(Clock::time_point deadline)
{
    d->RunCloseSequence(deadline);
}

void Connection::OnWindowDestroyed(Clock::time_point deadline)
{
    d->RunCloseSequence(deadline);
}

std::shared_ptr<platform::WorkerThread> Connection::StartWorkerAtRaisedPriority(std::function<void()> body)
{
    return platform::WorkerThread::Start(std::move(body), platform::WorkerThread::Priority::Highest);
}

void Connection::SetWorkerStarter(WorkerStarter starter)
{
    d->startWorker = std::move(starter);
}
