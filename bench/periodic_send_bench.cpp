// Periodic-send timing through the real window on the simulated adapter: the interval between
// consecutive CAN_SetCANSendMessage calls made by Auto Send, at 10 ms and 100 ms, on a quiet bus and
// while receiving a 1 Mbit/s bus at 100% load. Prints the mean period error, the jitter of the
// intervals, and how far each send lies from its absolute due time (first send + k * period).
//
//   periodic_send_bench [ticks] [--hogs N]   (default 1000 ticks per run; N CPU hogs beside it)
#include "adapter/AdapterApi.h"
#include "bench/Hogs.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include "platform/widgets/Application.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every send the window makes (from whichever thread), stamped, then passed on to the real library.
std::mutex sendsMutex;
std::vector<Clock::time_point> sendTimes;
int sendsAccepted = 0;

int StampedSend(const CAN_Message* message)
{
    const Clock::time_point now = Clock::now();
    const int result = CAN_SetCANSendMessage(message);
    std::lock_guard lock(sendsMutex);
    sendTimes.push_back(now);
    sendsAccepted += result == 1;
    return result;
}

size_t SendsSoFar()
{
    std::lock_guard lock(sendsMutex);
    return sendTimes.size();
}

struct Run {
    const char* bus;  // QDM2600_BEX_CAN_BUS
    int speedIndex;   // bit-rate entry set before sending
    int periodMs;
};

void Measure(const Run& run, int ticks)
{
    setenv("QDM2600_BEX_CAN_BUS", run.bus, 1);
    AdapterApi api = LinkedAdapterApi();
    api.SetCANSendMessage = StampedSend;
    sendTimes.clear();
    sendsAccepted = 0;

    CQDM2600_BEX_CAN_UtilityDlg window(api);
    window.Create();
    window.Command(IDC_BUTTON_OPEN);
    window.ComboSetCurSel(IDC_COMBO_SPEED, run.speedIndex);
    window.Command(IDC_BUTTON_SET_SPEED);
    // 0x100 wins arbitration over the generated load (0x555), as a high-priority periodic frame would.
    window.SetItemText(IDC_EDIT_MESSAGE_ID, "100");
    window.SetItemText(IDC_EDIT_PERIOD, std::to_string(run.periodMs));
    window.Command(IDC_BUTTON_AUTO_SEND);

    while (static_cast<int>(SendsSoFar()) < ticks + 1)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window.Command(IDC_BUTTON_AUTO_SEND);
    const uint64_t received = window.Display().TotalReceive();
    window.Command(IDC_BUTTON_CLOSE);
    std::lock_guard lock(sendsMutex); // no send after Stop Send; for the reads below

    std::vector<double> intervals;
    for (size_t i = 1; i < sendTimes.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::milli>(sendTimes[i] - sendTimes[i - 1]).count());
    double sum = 0;
    for (const double interval : intervals)
        sum += interval;
    const double mean = sum / static_cast<double>(intervals.size());
    std::vector<double> deviations;
    for (const double interval : intervals)
        deviations.push_back(std::abs(interval - run.periodMs));
    // Where the worst interval lies tells a start-up stall from one during the run.
    const auto worstTick = std::max_element(deviations.begin(), deviations.end()) - deviations.begin() + 1;
    std::sort(deviations.begin(), deviations.end());
    const double p50 = deviations[deviations.size() / 2];
    const double p99 = deviations[deviations.size() * 99 / 100];
    const double worst = deviations.back();
    // Lateness against the absolute schedule the first send sets.
    std::vector<double> lateness;
    for (size_t i = 0; i < sendTimes.size(); ++i)
        lateness.push_back(std::chrono::duration<double, std::milli>(sendTimes[i] - sendTimes[0]).count() -
                           static_cast<double>(i) * run.periodMs);
    std::sort(lateness.begin(), lateness.end());

    std::printf("%-32s %4d ms  %5zu ticks  mean %8.3f ms (error %+6.3f%%)  jitter p50 %6.3f p99 %6.3f max %7.3f ms  "
                "(at tick %td)  vs schedule p99 %+7.3f max %+8.3f ms  accepted %d  received %llu\n",
                run.bus, run.periodMs, intervals.size(), mean, 100.0 * (mean - run.periodMs) / run.periodMs, p50, p99,
                worst, worstTick, lateness[lateness.size() * 99 / 100], lateness.back(), sendsAccepted,
                static_cast<unsigned long long>(received));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    CpuHogs hogs(argc, argv);
    hogs.Start(); // before any thread of ours exists
    platform::UsePreciseTimers();
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    std::printf("Periodic send on platform %s, %d CPU hog(s); targets: mean within 0.5%% of the period, p99 jitter "
                "<= 5 ms\n",
                qPrintable(QApplication::platformName()), hogs.Count());
    constexpr int k250k = 12, k1M = 15;
    for (const int period : {10, 100}) {
        Measure({"sim", k250k, period}, ticks);
        Measure({"sim:load=100,peer=1000,dlc=8", k1M, period}, ticks);
    }
    return 0;
}
