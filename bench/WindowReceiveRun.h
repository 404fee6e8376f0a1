// The half of the receive benchmark through the real main window that does not depend on the
// window's back end: one run on a bus (open, measure, Close, the frames still queued shown, the
// loss and record checks), the figures' print-out, the window thread's cost of a change and the
// simulated adapter's own share. Each back end's benchmark gives its event loop as `Loop`:
//   Measurement Measure(CQDM2600_BEX_CAN_UtilityDlg&, std::chrono::seconds, received, busLimit)
//       runs the loop for the span, the first half undisturbed for the traffic's frames, CPU and
//       repaints, the second half with its input probes, and prints the figures;
//   void RunUntil(const std::function<bool()>& done) runs the loop until `done`;
//   void RunFor(std::chrono::milliseconds span) runs the loop for the span.
#pragma once

#include "app/Environment.h"
#include "bench/LibraryTap.h"
#include "bench/OpenWindow.h"
#include "bench/ProcessUsage.h"
#include "display/TrafficDisplay.h"
#include "platform/LocalTime.h"
#include "platform/WindowHandOff.h"
#include "record/TrafficRecorder.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace receive_bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate1Mbit = 15;
// Frames/s of 8-byte classic data frames at 1 Mbit/s without stuff bits: 111 bit times each with
// the inter-frame space.
constexpr double kEightByteFramesLimit1Mbit = 1e6 / 111;
// The bus of the flood and that of the full 1 Mbit/s bus (the window is set to 1 Mbps for it).
constexpr const char* kFloodBus = "sim:flood";
constexpr const char* kFullBus = "sim:load=100,peer=1000";
// The full bus at the window's own rate, 250 kbit/s, and a 1 Mbit/s bus at a quarter of its load.
constexpr const char* kFullBus250k = "sim:load=100,peer=250";
constexpr const char* kQuarterBus = "sim:load=25,peer=1000";

// The distribution, not only its tail: quantiles, then how many fell in each band.
inline void PrintLatencies(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("  %s: none answered\n", what);
        return;
    }
    double sum = 0;
    for (double value : ms)
        sum += value;
    const auto quantile = [&ms](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
    std::printf("  %s: %zu, mean %.2f ms, p50 %.2f, p90 %.2f, p99 %.2f, p99.9 %.2f, max %.2f ms\n    ", what, ms.size(),
                sum / static_cast<double>(ms.size()), quantile(0.5), quantile(0.9), quantile(0.99), quantile(0.999),
                ms.back());
    constexpr double kBandEndsMs[] = {0.5, 1, 2, 5, 10, 20};
    double bandStart = 0;
    for (const double bandEnd : kBandEndsMs) {
        const long long count = std::lower_bound(ms.begin(), ms.end(), bandEnd) - std::lower_bound(ms.begin(), ms.end(), bandStart);
        std::printf("%g-%g ms: %lld  ", bandStart, bandEnd, count);
        bandStart = bandEnd;
    }
    std::printf(">= %g ms: %lld\n", bandStart, static_cast<long long>(ms.end() - std::lower_bound(ms.begin(), ms.end(), bandStart)));
}

struct Measurement {
    uint64_t frames = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double windowCpuSeconds = 0; // the window thread's share: painting, the fields, the hand-off
    uint64_t logPaints = 0;
    uint64_t widgetPaints = 0;

    void Print(double limit = 0) const
    {
        const double perSecond = static_cast<double>(frames) / seconds;
        std::printf("  %llu frames in %.2f s: %.0f frames/s", static_cast<unsigned long long>(frames), seconds,
                    perSecond);
        if (limit > 0)
            std::printf(" (%.1f%% of the bus's %.0f)", 100 * perSecond / limit, limit);
        std::printf("\n  CPU %.2f us per frame (whole process, no input), %.1f%% of a core, peak RSS %ld kB\n",
                    frames ? cpuSeconds * 1e6 / static_cast<double>(frames) : 0.0, 100 * cpuSeconds / seconds, PeakRssKb());
        std::printf("    of it the window thread %.2f%% of a core, the rest of the process %.2f%%\n",
                    100 * windowCpuSeconds / seconds, 100 * (cpuSeconds - windowCpuSeconds) / seconds);
        std::printf("  repaints: %.1f log repaints/s, %.1f widget paints/s\n",
                    static_cast<double>(logPaints) / seconds, static_cast<double>(widgetPaints) / seconds);
    }
};

inline uint64_t CountOfLine(const std::string& line) { return std::strtoull(line.c_str(), nullptr, 10); }

inline uint64_t CountLines(const char* path)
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
    double cpuShare = 0;       // of a core, the whole process
    double windowCpuShare = 0; // of a core, the window thread
};

// A bus at a quarter of its load against the full one: CPU a second, the whole process and the
// process less its window thread, whose painting comes at the display's rate whatever the load.
inline void PrintLoadFollowing(const RunResult& full, const RunResult& quarter)
{
    const auto rest = [](const RunResult& run) { return run.cpuShare - run.windowCpuShare; };
    std::printf("\n[a quarter of the load against the full bus] CPU a second: the whole process %.2f of the full "
                "bus's, less the window thread %.2f (target: at most 0.5)\n",
                quarter.cpuShare / full.cpuShare, rest(quarter) / rest(full));
}

// `recordPath`: the traffic record is written there during the run.
template <typename Loop>
RunResult RunRealWindow(Loop& loop, const char* bus, bool oneMegabit, std::chrono::seconds during,
                        const char* recordPath = nullptr)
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
    SetEnvironmentValue("QDM2600_BEX_CAN_BUS", bus);
    LibraryTap::Reset();
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi(), recorder.get());
    // Shown and painted first, as the user sees it before clicking Open.
    const std::shared_ptr<platform::WorkerThread> worker = CreateAndOpen(window, [&] { loop.RunFor(300ms); });
    if (worker == nullptr) {
        std::printf("  Open failed: %s\n", window.ItemText(IDC_EDIT_STATUS).c_str());
        return {};
    }
    if (oneMegabit) {
        window.ComboSetCurSel(IDC_COMBO_SPEED, kRate1Mbit);
        window.Command(IDC_BUTTON_SET_SPEED);
        std::printf("  %s\n", window.ItemText(IDC_EDIT_STATUS).c_str());
    }
    const Measurement measured = loop.Measure(window, during, [&] { return window.Display().TotalReceive(); },
                                              oneMegabit ? kEightByteFramesLimit1Mbit : 0);

    window.Command(IDC_BUTTON_CLOSE);
    // Frames still queued for the window appear after Close.
    const auto giveUp = Clock::now() + 60s;
    loop.RunUntil([&] {
        return (worker->HasEnded() && window.Display().TotalReceive() == LibraryTap::frames) || Clock::now() > giveUp;
    });
    const uint64_t total = window.Display().TotalReceive();
    const uint64_t lastLineCount = CountOfLine(window.ListText(IDC_LIST_LOG, window.ListCount(IDC_LIST_LOG) - 1));
    const uint64_t produced = LibraryTap::lastSequence - LibraryTap::firstSequence + 1;
    const bool noLoss = LibraryTap::lost == 0 && produced == total && LibraryTap::frames == total && lastLineCount == total;
    // The flood's source waits for room in the library's queue and the worker for room in the
    // hand-off, so nothing can be dropped there: its check proves only that the counts agree.
    const bool flood = std::string(bus) == kFloodBus;
    const char* verdict = flood ? (noLoss ? "counts agree (bookkeeping only: a flood waits for room, it cannot lose a frame)"
                                          : "COUNTS DISAGREE")
                                : (noLoss ? "no frame lost" : "FRAMES LOST");
    std::printf("  %s: sequence %llu..%llu (%llu frames), library handed out %llu, TotalReceive %llu, "
                "last line %llu: %s\n",
                flood ? "count check" : "loss check", static_cast<unsigned long long>(LibraryTap::firstSequence.load()),
                static_cast<unsigned long long>(LibraryTap::lastSequence.load()),
                static_cast<unsigned long long>(produced), static_cast<unsigned long long>(LibraryTap::frames.load()),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(lastLineCount), verdict);
    bool recordComplete = true;
    if (recorder != nullptr) {
        recorder->Close();
        const uint64_t lines = CountLines(recordPath);
        recordComplete = lines == total && recorder->Incomplete().empty();
        std::printf("  record check: %llu lines, TotalReceive %llu: %s %s\n", static_cast<unsigned long long>(lines),
                    static_cast<unsigned long long>(total), recordComplete ? "every frame recorded" : "FRAMES MISSING",
                    recorder->Incomplete().c_str());
    }
    return {noLoss && recordComplete, static_cast<double>(measured.frames) / measured.seconds,
            measured.cpuSeconds / measured.seconds, measured.windowCpuSeconds / measured.seconds};
}

// The window thread's own cost of a received frame's change (counter field and log line), without
// any hand-off: a frame alone, each shown at once, and frames in slices as a flood brings them
// (a worker fills the queue, the window thread applies it at once, as after a click).
inline void MeasureChangeCost()
{
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi());
    window.Create();
    const auto reporter = window.Display().ReceivedFrames();
    CAN_Message message{};
    message.DLC = 8;
    const auto received = [&message] {
        return FrameEvent{FrameEvent::Direction::Received, message, 1, platform::ReadWallClock()};
    };
    constexpr int kChanges = 20000;
    auto start = Clock::now();
    for (int i = 0; i < kChanges; ++i)
        reporter->Report(received());
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("\n[window thread alone] %.2f us per received frame's change (counter field and log line)",
                seconds * 1e6 / kChanges);

    constexpr int kSlice = static_cast<int>(platform::WindowHandOff::kDefaultCapacity);
    constexpr int kSlices = 20;
    seconds = 0;
    for (int slice = 0; slice < kSlices; ++slice) {
        std::thread([&] {
            for (int i = 0; i < kSlice; ++i)
                reporter->Report(received());
        }).join();
        start = Clock::now();
        window.Turn().ApplyPending();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("; in slices of %d: %.3f us\n", kSlice, seconds * 1e6 / (kSlice * kSlices));
}

// The simulated adapter's own share at a full 1 Mbit/s bus: the library with a bare thread taking
// its frames, no window. The window's share is the whole process's figure less this one.
inline void MeasureAdapterAlone(std::chrono::seconds during)
{
    std::printf("\n[simulated adapter alone, a bare receiving thread, no window] QDM2600_BEX_CAN_BUS=%s\n", kFullBus);
    SetEnvironmentValue("QDM2600_BEX_CAN_BUS", kFullBus);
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

} // namespace receive_bench
