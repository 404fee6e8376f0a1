// Receive throughput through the real main window, shown, fed by the simulated adapter:
//   1. flood mode (the peer hands frames over as fast as they are taken), through the window;
//   2. the same flood through a naive window (QListWidget, a blocking queued call per frame, no
//      repaint cap), for the ratio;
//   3. 100% load of a 1 Mbit/s bus, through the window.
// Each run checks for lost frames: the sequence numbers the library handed out, TotalReceive and
// the count in the last "<==" line must agree. During each run another thread posts a key press
// every 20 ms and the time until the window thread handles it is recorded.
//
// With --record FILE, the flood runs twice, without and with the traffic record written to FILE,
// and the 1 Mbit/s run with it; each recorded run checks that the record has every frame.
//
// Usage: receive_bench [--hogs N] [--record FILE] [flood seconds, default 10] [load seconds, default 60]
// (--hogs N: N CPU-bound processes run beside the measurement, as a build in the background would)
// Run it on the offscreen platform and under Xvfb:
//   QT_QPA_PLATFORM=offscreen receive_bench
//   xvfb-run -a env QT_QPA_PLATFORM=xcb receive_bench
#include "adapterlib/GeneratedSequence.h"
#include "bench/Hogs.h"
#include "bench/LibraryTap.h"
#include "bench/OpenWindow.h"
#include "connection/Connection.h"
#include "display/TrafficLines.h"
#include "platform/LocalTime.h"
#include "platform/WindowHandOff.h"
#include "platform/WorkerThread.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/EventLoopWakeUp.h"
#include "record/TrafficRecorder.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate1Mbit = 15;
// Frames/s of 8-byte classic data frames at 1 Mbit/s without stuff bits: 111 bit times each with
// the inter-frame space.
constexpr double kEightByteFramesLimit1Mbit = 1e6 / 111;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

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

    void Print() const
    {
        std::vector<double> ms = m_samples;
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) {
            std::printf("  input latency: no key press handled\n");
            return;
        }
        double sum = 0;
        for (double value : ms)
            sum += value;
        std::printf("  input latency: %zu key presses, mean %.2f ms, median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    ms.size(), sum / static_cast<double>(ms.size()), ms[ms.size() / 2],
                    ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back());
    }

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

void PrintLatencies(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("  %s: none answered\n", what);
        return;
    }
    double sum = 0;
    for (double value : ms)
        sum += value;
    std::printf("  %s: %zu, mean %.2f ms, median %.2f ms, p99 %.2f ms, max %.2f ms\n", what, ms.size(),
                sum / static_cast<double>(ms.size()), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)],
                ms.back());
}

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
            QMetaObject::invokeMethod(m_window, [this, &answered, postedAt] {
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

uint64_t CountOfLine(const std::string& line)
{
    return std::strtoull(line.c_str(), nullptr, 10);
}

struct Measurement {
    uint64_t frames = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    uint64_t logPaints = 0;
    uint64_t widgetPaints = 0;

    void Print(double limit = 0) const
    {
        const double perSecond = static_cast<double>(frames) / seconds;
        std::printf("  %llu frames in %.2f s: %.0f frames/s", static_cast<unsigned long long>(frames), seconds,
                    perSecond);
        if (limit > 0)
            std::printf(" (%.1f%% of the bus's %.0f)", 100 * perSecond / limit, limit);
        std::printf("\n  CPU %.2f us per frame (whole process), peak RSS %ld kB\n",
                    frames ? cpuSeconds * 1e6 / static_cast<double>(frames) : 0.0, PeakRssKb());
        std::printf("  repaints: %.1f log repaints/s, %.1f widget paints/s\n",
                    static_cast<double>(logPaints) / seconds, static_cast<double>(widgetPaints) / seconds);
    }
};

// Runs `during` seconds of traffic with repaints of `log` counted and input latency probed;
// `received` reads the frames shown so far; `busLimit`, when given, is the bus's frames/s.
// `clickTarget`, when given, is clicked during it too.
Measurement Measure(QWidget* log, QWidget* inputTarget, std::chrono::seconds during,
                    const std::function<uint64_t()>& received, double busLimit = 0,
                    CQDM2600_BEX_CAN_UtilityDlg* clickTarget = nullptr)
{
    RepaintCounter repaints(log);
    InputLatencyProbe probe(inputTarget);
    std::optional<ClickLatencyProbe> clicks;
    if (clickTarget != nullptr)
        clicks.emplace(clickTarget);
    const uint64_t framesBefore = received();
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    RunEventLoopFor(during);
    Measurement m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.frames = received() - framesBefore;
    m.cpuSeconds = CpuSeconds() - cpuBefore;
    m.logPaints = repaints.logPaints;
    m.widgetPaints = repaints.widgetPaints;
    if (clicks)
        clicks->Stop();
    m.Print(busLimit);
    probe.Print();
    if (clicks)
        clicks->Print();
    return m;
}

uint64_t CountLines(const char* path)
{
    std::ifstream in(path);
    uint64_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

struct RunResult {
    bool noLoss = false;
    double framesPerSecond = 0;
};

// `recordPath`: the traffic record is written there during the run.
RunResult RunRealWindow(const char* bus, bool oneMegabit, std::chrono::seconds during, const char* recordPath = nullptr)
{
    std::printf("\n[real window] QDM2600_BEX_CAN_BUS=%s%s%s%s\n", bus, oneMegabit ? ", window set to 1 Mbps" : "",
                recordPath ? ", traffic record to " : "", recordPath ? recordPath : "");
    std::unique_ptr<record::TrafficRecorder> recorder;
    if (recordPath != nullptr) {
        std::string error;
        recorder = record::TrafficRecorder::Open(recordPath, error);
        if (recorder == nullptr) {
            std::printf("  %s\n", error.c_str());
            return {};
        }
    }
    setenv("QDM2600_BEX_CAN_BUS", bus, 1);
    LibraryTap::Reset();
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi(), recorder.get());
    const std::shared_ptr<platform::WorkerThread> worker = CreateAndOpen(window);
    if (worker == nullptr) {
        std::printf("  Open failed: %s\n", window.ItemText(IDC_EDIT_STATUS).c_str());
        return {};
    }
    if (oneMegabit) {
        window.ComboSetCurSel(IDC_COMBO_SPEED, kRate1Mbit);
        window.Command(IDC_BUTTON_SET_SPEED);
        std::printf("  %s\n", window.ItemText(IDC_EDIT_STATUS).c_str());
    }
    const Measurement measured = Measure(
        static_cast<QAbstractScrollArea*>(window.Item(IDC_LIST_LOG))->viewport(), window.Item(IDC_EDIT_PERIOD), during, [&] { return window.Display().TotalReceive(); },
        oneMegabit ? kEightByteFramesLimit1Mbit : 0, &window);

    window.Command(IDC_BUTTON_CLOSE);
    // Frames still queued for the window appear after Close.
    const auto giveUp = Clock::now() + 60s;
    RunEventLoopUntil([&] {
        return (worker->HasEnded() && window.Display().TotalReceive() == LibraryTap::frames) || Clock::now() > giveUp;
    });
    const uint64_t total = window.Display().TotalReceive();
    const uint64_t lastLineCount = CountOfLine(window.ListText(IDC_LIST_LOG, window.ListCount(IDC_LIST_LOG) - 1));
    const uint64_t produced = LibraryTap::lastSequence - LibraryTap::firstSequence + 1;
    const bool noLoss = LibraryTap::lost == 0 && produced == total && LibraryTap::frames == total && lastLineCount == total;
    std::printf("  loss check: sequence %llu..%llu (%llu frames), library handed out %llu, TotalReceive %llu, "
                "last line %llu: %s\n",
                static_cast<unsigned long long>(LibraryTap::firstSequence.load()),
                static_cast<unsigned long long>(LibraryTap::lastSequence.load()),
                static_cast<unsigned long long>(produced), static_cast<unsigned long long>(LibraryTap::frames.load()),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(lastLineCount),
                noLoss ? "no frame lost" : "FRAMES LOST");
    bool recordComplete = true;
    if (recorder != nullptr) {
        recorder->Close();
        const uint64_t lines = CountLines(recordPath);
        recordComplete = lines == total && recorder->Incomplete().empty();
        std::printf("  record check: %llu lines, TotalReceive %llu: %s %s\n", static_cast<unsigned long long>(lines),
                    static_cast<unsigned long long>(total), recordComplete ? "every frame recorded" : "FRAMES MISSING",
                    recorder->Incomplete().c_str());
    }
    return {noLoss && recordComplete, static_cast<double>(measured.frames) / measured.seconds};
}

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
    setenv("QDM2600_BEX_CAN_BUS", bus, 1);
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

// The window thread's own cost of one received frame's change (counter field and log line),
// without any hand-off.
void MeasureChangeCost()
{
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi());
    window.Create();
    const auto reporter = window.Display().ReceivedFrames();
    CAN_Message message{};
    message.DLC = 8;
    constexpr int kChanges = 20000;
    const auto start = Clock::now();
    for (int i = 0; i < kChanges; ++i)
        reporter->Report(FrameEvent{FrameEvent::Direction::Received, message, 1, platform::ReadWallClock()});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("\n[window thread alone] %.2f us per received frame's change (counter field and log line)\n",
                seconds * 1e6 / kChanges);
}

// The window thread's cost of one repaint of the log showing twelve frame lines: during heavy
// traffic the log repaints at display rate with new lines each time.
void MeasureLogPaintCost()
{
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi());
    window.Create();
    const auto reporter = window.Display().ReceivedFrames();
    CAN_Message message{};
    message.DLC = 8;
    for (int i = 0; i < 12; ++i)
        reporter->Report(FrameEvent{FrameEvent::Direction::Received, message, 1, platform::ReadWallClock()});
    QWidget* log = static_cast<QAbstractScrollArea*>(window.Item(IDC_LIST_LOG))->viewport();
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
// The simulated adapter's own share at a full 1 Mbit/s bus: the library with a bare thread taking
// its frames, no window. The window's share is the whole process's figure less this one.
void MeasureAdapterAlone(const char* bus, std::chrono::seconds during)
{
    std::printf("\n[simulated adapter alone, a bare receiving thread, no window] QDM2600_BEX_CAN_BUS=%s\n", bus);
    setenv("QDM2600_BEX_CAN_BUS", bus, 1);
    if (CAN_Connect(kChannelCan1) != 1 || CAN_SetCANSpeed(kRate1Mbit) != 1) {
        std::printf("  CAN_Connect or CAN_SetCANSpeed refused\n");
        return;
    }
    std::atomic<bool> running{true};
    std::atomic<uint64_t> frames{0};
    std::thread receiver([&] {
        CAN_Message message;
        while (running)
            if (CAN_Receive_Block(&message) == 1)
                ++frames;
    });
    std::this_thread::sleep_for(1s); // the bus at full load
    const uint64_t before = frames;
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(during);
    const double cpu = CpuSeconds() - cpuBefore;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto counted = static_cast<double>(frames - before);
    running = false;
    CAN_Disconnect();
    receiver.join();
    std::printf("  %.0f frames/s, CPU %.2f us per frame (%.1f%% of a core)\n", counted / seconds,
                counted > 0 ? cpu * 1e6 / counted : 0.0, 100 * cpu / seconds);
}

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
    if (recordPath != nullptr) {
        const RunResult without = RunRealWindow("sim:flood", false, flood);
        const RunResult with = RunRealWindow("sim:flood", false, flood, recordPath);
        std::printf("\n[traffic record] flood through the window: %.0f frames/s with the record, %.0f without "
                    "(%.1f%%)\n",
                    with.framesPerSecond, without.framesPerSecond, 100 * with.framesPerSecond / without.framesPerSecond);
        const RunResult loaded = RunRealWindow("sim:load=100,peer=1000", true, load, recordPath);
        return without.noLoss && with.noLoss && loaded.noLoss ? 0 : 1;
    }
    bool noLoss = RunRealWindow("sim:flood", false, flood).noLoss;
    RunNaiveWindow("sim:flood", flood);
    MeasureAdapterAlone("sim:load=100,peer=1000", std::chrono::seconds(10));
    noLoss = RunRealWindow("sim:load=100,peer=1000", true, load).noLoss && noLoss;
    return noLoss ? 0 : 1;
}
