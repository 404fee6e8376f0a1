// Receive throughput through the real main window, shown, fed by the simulated adapter:
//   1. flood mode (the peer hands frames over as fast as they are taken), through the window;
//   2. the same flood through a naive window (QListWidget, a blocking queued call per frame, no
//      repaint cap), for the ratio;
//   3. 100% load of a 1 Mbit/s bus, through the window; then, for half as long, 100% of a
//      250 kbit/s bus and 25% of a 1 Mbit/s one.
// Each run checks that the sequence numbers the library handed out, TotalReceive and the count in
// the last "<==" line agree: on a paced bus that no frame was lost; in a flood, whose source waits
// for room, only the bookkeeping. Each run's first half counts frames, CPU and repaints with
// nothing else going on; in its second half another thread posts a key press every 20 ms (and, on
// the real window, another clicks Get CAN error code every 50 ms) and the time until the window
// thread has handled each is recorded.
//
// With --record FILE, the flood runs twice, without and with the traffic record written to FILE,
// and the 1 Mbit/s run with it; each recorded run checks that the record has every frame.
//
// Usage: receive_bench [--hogs N] [--record FILE] [flood seconds, default 10] [load seconds, default 60]
// (--hogs N: N CPU-bound processes run beside the measurement, as a build in the background would)
// Run it on the offscreen platform and under Xvfb:
//   QT_QPA_PLATFORM=offscreen receive_bench
//   QT_QPA_PLATFORM=xcb scripts/on-virtual-display.sh receive_bench
#include "bench/Hogs.h"
#include "bench/WindowReceiveRun.h"
#include "display/TrafficLines.h"
#include "platform/WindowHandOff.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/DialogWindow.h"
#include "platform/widgets/EventLoopWakeUp.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

using namespace receive_bench;

// Counts the window's real repaints: paints of the log, which every frame leaves dirty (the
// top-level's update requests would also count those the repaint cap holds back), and the paint
// events of all its widgets.
class RepaintCounter : public QObject {
public:
    explicit RepaintCounter(QWidget* log) : m_log(log) { qApp->installEventFilter(this); }
    ~RepaintCounter() override { qApp->removeEventFilter(this); }
    uint64_t logPaints = 0;
    uint64_t widgetPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++widgetPaints;
            if (watched == m_log)
                ++logPaints;
        }
        return false;
    }

private:
    QWidget* m_log;
};

// Another thread posts a key press to `target` every 20 ms; the time until the window thread
// handles it is one sample.
class InputLatencyProbe : public QObject {
public:
    explicit InputLatencyProbe(QWidget* target) : m_target(target)
    {
        target->installEventFilter(this);
        QInputDevice::primaryKeyboard(); // created here, on the window thread, not by the first event
        m_thread = std::thread([this] { Run(); });
    }
    ~InputLatencyProbe() override
    {
        m_stop = true;
        m_thread.join();
        m_target->removeEventFilter(this);
    }

    void Print() const { PrintLatencies("input latency (key press)", m_samples); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F24)
            return false;
        const auto latency = Clock::now().time_since_epoch().count() - m_postedAt.load();
        m_samples.push_back(static_cast<double>(latency) / 1e6);
        m_handled = true;
        return true;
    }

private:
    void Run()
    {
        while (!m_stop) {
            m_handled = false;
            m_postedAt = Clock::now().time_since_epoch().count();
            QCoreApplication::postEvent(m_target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier));
            while (!m_handled && !m_stop)
                std::this_thread::sleep_for(50us);
            std::this_thread::sleep_for(20ms);
        }
    }

    QWidget* m_target;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_handled{false};
    std::atomic<Clock::rep> m_postedAt{0};
    std::vector<double> m_samples; // window thread
};

// Another thread "clicks" Get CAN error code every 50 ms: a user action that first applies what the
// window was handed. One sample is the time from the click's posting until its handler returned.
class ClickLatencyProbe {
public:
    explicit ClickLatencyProbe(CQDM2600_BEX_CAN_UtilityDlg* window) : m_window(window)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~ClickLatencyProbe() { Stop(); }
    void Stop()
    {
        if (m_stop.exchange(true))
            return;
        while (!m_idle) // a click posted last is answered first
            QCoreApplication::processEvents();
        m_thread.join();
    }
    void Print() const { PrintLatencies("click latency (Get CAN error code)", m_samples); }

private:
    void Run()
    {
        while (!m_stop) {
            m_idle = false;
            std::atomic<bool> answered{false};
            const auto postedAt = Clock::now();
            QMetaObject::invokeMethod(&platform::DialogWindow::Of(*m_window), [this, &answered, postedAt] {
                m_window->Command(IDC_BUTTON_ERROR_CODE);
                m_samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - postedAt).count());
                answered = true;
            }, Qt::QueuedConnection);
            while (!answered)
                std::this_thread::sleep_for(100us);
            m_idle = true;
            std::this_thread::sleep_for(50ms);
        }
    }

    CQDM2600_BEX_CAN_UtilityDlg* m_window;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_idle{true};
    std::vector<double> m_samples; // window thread
};

void RunEventLoopFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

void RunEventLoopUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs `during` seconds of traffic. The first half measures what the traffic costs: frames, CPU and
// repaints of `log`, with nothing else going on, as for a user watching the window; the probes'
// own polling and the window's answers to them would add a fixed rate of wake-ups no user makes.
// The second half probes input latency (key presses at `inputTarget`, and clicks at
// `clickTarget` when given) under the same traffic. `received` reads the frames shown so far;
// `busLimit`, when given, is the bus's frames/s.
Measurement Measure(QWidget* log, QWidget* inputTarget, std::chrono::seconds during,
                    const std::function<uint64_t()>& received, double busLimit = 0,
                    CQDM2600_BEX_CAN_UtilityDlg* clickTarget = nullptr)
{
    const auto usageSpan = std::chrono::duration_cast<std::chrono::milliseconds>(during) / 2;
    Measurement m;
    {
        RepaintCounter repaints(log);
        const uint64_t framesBefore = received();
        const double cpuBefore = CpuSeconds();
        const double windowCpuBefore = ThisThreadCpuSeconds();
        const auto start = Clock::now();
        RunEventLoopFor(usageSpan);
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.frames = received() - framesBefore;
        m.cpuSeconds = CpuSeconds() - cpuBefore;
        m.windowCpuSeconds = ThisThreadCpuSeconds() - windowCpuBefore;
        m.logPaints = repaints.logPaints;
        m.widgetPaints = repaints.widgetPaints;
    }
    m.Print(busLimit);

    InputLatencyProbe probe(inputTarget);
    std::optional<ClickLatencyProbe> clicks;
    if (clickTarget != nullptr)
        clicks.emplace(clickTarget);
    RunEventLoopFor(std::chrono::duration_cast<std::chrono::milliseconds>(during) - usageSpan);
    if (clicks)
        clicks->Stop();
    probe.Print();
    if (clicks)
        clicks->Print();
    return m;
}

// The event loop of the real window's runs.
struct QtLoop {
    Measurement Measure(CQDM2600_BEX_CAN_UtilityDlg& window, std::chrono::seconds during,
                        const std::function<uint64_t()>& received, double busLimit)
    {
        return ::Measure(static_cast<QAbstractScrollArea*>(platform::DialogWindow::Of(window).Item(IDC_LIST_LOG))->viewport(),
                         platform::DialogWindow::Of(window).Item(IDC_EDIT_PERIOD), during, received, busLimit, &window);
    }
    void RunUntil(const std::function<bool()>& done) { RunEventLoopUntil(done); }
    void RunFor(std::chrono::milliseconds span) { RunEventLoopFor(span); }
};

// The straightforward design: a list widget, one blocking queued call per frame, every change
// repainted as the toolkit pleases.
class NaiveWindow : public QWidget {
public:
    NaiveWindow()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(list);
        layout->addWidget(counter);
        layout->addWidget(input);
        resize(700, 400);
        show();
    }

    void Show(const QString& countText, const QString& line)
    {
        counter->setText(countText);
        if (list->count() >= kLogLines)
            delete list->takeItem(0);
        list->addItem(line);
    }

    QListWidget* list = new QListWidget;
    QLineEdit* counter = new QLineEdit;
    QLineEdit* input = new QLineEdit;
};

void RunNaiveWindow(const char* bus, std::chrono::seconds during)
{
    std::printf("\n[naive window: QListWidget, blocking queued call per frame, no repaint cap] "
                "QDM2600_BEX_CAN_BUS=%s\n",
                bus);
    SetEnvironmentValue("QDM2600_BEX_CAN_BUS", bus);
    if (CAN_Connect(kChannelCan1) != 1) {
        std::printf("  CAN_Connect refused\n");
        return;
    }
    NaiveWindow window;
    std::atomic<uint64_t> total{0};
    std::atomic<bool> running{true};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        while (running) {
            CAN_Message message;
            if (CAN_Receive_Block(&message) != 1)
                continue;
            const uint64_t count = ++total;
            const QString countText = QString::fromStdString(CounterText(count));
            const QString line = QString::fromStdString(FrameReceivedLine(count, platform::ToLocalTime(platform::ReadWallClock()), message));
            QMetaObject::invokeMethod(&window, [&] { window.Show(countText, line); }, Qt::BlockingQueuedConnection);
        }
        ended = true;
    });
    Measure(window.list->viewport(), window.input, during, [&] { return total.load(); });
    running = false;
    CAN_Disconnect();
    RunEventLoopUntil([&] { return ended.load(); });
    worker.join();
}

// The window thread's cost of one repaint of the log showing twelve frame lines: during heavy
// traffic the log repaints once a frame with new lines each time.
void MeasureLogPaintCost()
{
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi());
    window.Create();
    const auto reporter = window.Display().ReceivedFrames();
    CAN_Message message{};
    message.DLC = 8;
    for (int i = 0; i < 12; ++i)
        reporter->Report(FrameEvent{FrameEvent::Direction::Received, message, 1, platform::ReadWallClock()});
    QWidget* log = static_cast<QAbstractScrollArea*>(platform::DialogWindow::Of(window).Item(IDC_LIST_LOG))->viewport();
    QImage canvas(log->size(), QImage::Format_ARGB32_Premultiplied);
    constexpr int kPaints = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < kPaints; ++i)
        log->render(&canvas); // the log's paint code, as a raster window paints it
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("\n[window thread alone] %.1f us per repaint of the log (twelve lines)\n", seconds * 1e6 / kPaints);
}

// The hand-off alone: a worker hands over changes that cost the window thread about as much as a
// received frame's change, with no window at all.
void MeasureHandOffAlone(std::chrono::seconds during)
{
    platform::WindowHandOff handOff(
        [](std::function<void()> handler) { return platform::MakeEventLoopWakeUp(std::move(handler)); });
    std::atomic<bool> running{true};
    std::atomic<uint64_t> applied{0};
    std::thread worker([&, handOff] {
        while (running)
            handOff.Post(
                [&] {
                    const auto until = Clock::now() + 6us;
                    while (Clock::now() < until) {
                    }
                    ++applied;
                },
                running);
    });
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    RunEventLoopFor(during);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t changes = applied;
    const double cpu = CpuSeconds() - cpuBefore;
    running = false;
    handOff.ReleaseWaitingWorkers();
    handOff.Close();
    worker.join();
    std::printf("\n[hand-off alone, 6 us changes] %.0f changes/s, CPU %.2f us per change\n",
                static_cast<double>(changes) / seconds, cpu * 1e6 / static_cast<double>(changes));
}

} // namespace

int main(int argc, char** argv)
{
    CpuHogs hogs(argc, argv);
    hogs.Start(); // before any thread of ours exists
    platform::UsePreciseTimers();
    QApplication app(argc, argv);
    const char* recordPath = nullptr;
    if (argc > 2 && std::string(argv[1]) == "--record") {
        recordPath = argv[2];
        argc -= 2;
        argv += 2;
    }
    const std::chrono::seconds flood{argc > 1 ? std::atoi(argv[1]) : 10};
    const std::chrono::seconds load{argc > 2 ? std::atoi(argv[2]) : 60};
    std::printf("receive_bench on the \"%s\" platform, %u hardware threads, %d CPU hog(s)\n",
                QGuiApplication::platformName().toLatin1().constData(), std::thread::hardware_concurrency(),
                hogs.Count());

    MeasureChangeCost();
    MeasureLogPaintCost();
    MeasureHandOffAlone(std::chrono::seconds(3));
    QtLoop loop;
    if (recordPath != nullptr) {
        const RunResult without = RunRealWindow(loop, kFloodBus, false, flood);
        const RunResult with = RunRealWindow(loop, kFloodBus, false, flood, recordPath);
        std::printf("\n[traffic record] flood through the window: %.0f frames/s with the record, %.0f without "
                    "(%.1f%%)\n",
                    with.framesPerSecond, without.framesPerSecond, 100 * with.framesPerSecond / without.framesPerSecond);
        const RunResult loaded = RunRealWindow(loop, kFullBus, true, load, recordPath);
        return without.noLoss && with.noLoss && loaded.noLoss ? 0 : 1;
    }
    bool noLoss = RunRealWindow(loop, kFloodBus, false, flood).noLoss;
    RunNaiveWindow(kFloodBus, flood);
    MeasureAdapterAlone(std::chrono::seconds(10));
    const RunResult full = RunRealWindow(loop, kFullBus, true, load);
    // The process's CPU a second should follow the bus's load, not a fixed rate of wake-ups.
    noLoss = RunRealWindow(loop, kFullBus250k, false, load / 2).noLoss && noLoss;
    const RunResult quarter = RunRealWindow(loop, kQuarterBus, true, load / 2);
    PrintLoadFollowing(full, quarter);
    return noLoss && full.noLoss && quarter.noLoss ? 0 : 1;
}
