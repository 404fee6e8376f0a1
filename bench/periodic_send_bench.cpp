// Periodic-send timing through the real window on the simulated adapter: the interval between
// consecutive CAN_SetCANSendMessage calls made by Auto Send, at 10 ms and 100 ms, on a bus at 100%
// load at 250 kbit/s and at 1 Mbit/s (the window receiving it all). Prints the mean period error,
// the jitter of the intervals, and how late each send is against its absolute due time (the click
// on Auto Send + k * period, so the timer's own start counts against it). Beside each run a bare
// thread sleeps to the same period: how late it wakes is the machine's floor for the run.
//
//   periodic_send_bench [seconds] [--hogs N]   (default 30 s per run; N CPU hogs beside it)
#include "adapter/AdapterApi.h"
#include "bench/Hogs.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include "platform/ThreadPriority.h"
#include "platform/WakeOnTime.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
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

// The window thread sleeps in its event loop meanwhile, as it does for a user. (processEvents with
// a time limit ignores WaitForMoreEvents: looping on it would keep a core busy beside the timer.)
void WaitForSends(size_t count)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (SendsSoFar() >= count)
            loop.quit();
    });
    check.start(50);
    loop.exec();
}

constexpr double kJitterP99TargetMs = 1;
constexpr double kLatenessTargetMs = 2;

// The machine's own floor, measured beside each run: a thread that asks for the same scheduling as
// the Auto Send timer and does nothing but sleep to the same period, half a period out of step with
// it. Its late wake-ups are the system's, not the window's.
class BareTimer {
public:
    explicit BareTimer(std::chrono::milliseconds period)
        : m_thread([this, period] {
              platform::RaiseThisThread(platform::ThreadPriority::TimeCritical);
              Clock::time_point due = Clock::now() + period / 2;
              while (!m_stop) {
                  due += period;
                  std::this_thread::sleep_until(due);
                  const double late = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
                  m_latest = std::max(m_latest, late);
                  m_laterThanTarget += late > kLatenessTargetMs;
                  ++m_wakeUps;
              }
          })
    {
    }
    // Stops it and prints what it saw.
    void Print()
    {
        m_stop = true;
        m_thread.join();
        std::printf("%-32s beside it, a bare thread sleeping the same period: %d wake-ups, %d later than %.0f ms, "
                    "latest %+.3f ms\n",
                    "", m_wakeUps, m_laterThanTarget, kLatenessTargetMs, m_latest);
    }

private:
    std::atomic<bool> m_stop{false};
    int m_wakeUps = 0;          // the thread's, read after the join
    int m_laterThanTarget = 0;
    double m_latest = 0;
    std::thread m_thread;
};

struct Run {
    const char* bus;  // QDM2600_BEX_CAN_BUS
    int speedIndex;   // bit-rate entry set before sending
    int periodMs;
};

void Measure(const Run& run, int seconds)
{
    const int ticks = std::max(10, seconds * 1000 / run.periodMs);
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
    BareTimer bare(std::chrono::milliseconds(run.periodMs));
    const Clock::time_point clicked = Clock::now();
    window.Command(IDC_BUTTON_AUTO_SEND);

    WaitForSends(static_cast<size_t>(ticks) + 1);
    window.Command(IDC_BUTTON_AUTO_SEND);
    const uint64_t received = window.Display().TotalReceive();
    window.Command(IDC_BUTTON_CLOSE);
    std::lock_guard lock(sendsMutex); // no send after Stop Send; for the reads below

    std::vector<double> intervals; // the first send's from the click: its lateness counts below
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
    // Lateness against the absolute schedule from the click.
    std::vector<double> lateness;
    for (size_t i = 0; i < sendTimes.size(); ++i)
        lateness.push_back(std::chrono::duration<double, std::milli>(sendTimes[i] - clicked).count() -
                           static_cast<double>(i + 1) * run.periodMs);
    std::sort(lateness.begin(), lateness.end());
    const bool onTime = p99 <= kJitterP99TargetMs && lateness.back() <= kLatenessTargetMs;

    std::printf("%-32s %4d ms  %5zu ticks  mean %8.3f ms (error %+6.3f%%)  jitter p50 %6.3f p99 %6.3f max %7.3f ms  "
                "(at tick %td)  late p99 %+7.3f max %+8.3f ms  accepted %d  received %llu  %s\n",
                run.bus, run.periodMs, intervals.size(), mean, 100.0 * (mean - run.periodMs) / run.periodMs, p50, p99,
                worst, worstTick, lateness[lateness.size() * 99 / 100], lateness.back(), sendsAccepted,
                static_cast<unsigned long long>(received), onTime ? "on time" : "OUTSIDE THE TARGETS");
    bare.Print();
    std::fflush(stdout);
}

// The Auto Send timer thread and the simulated bus's thread ask the same; a thread of its own
// asks here, so the figures say what this account got.
void PrintWhatTheTimerThreadGets()
{
    std::thread([] {
        std::printf("A thread that must wake on time gets: %s\n", platform::Describe(platform::AskToWakeOnTime()));
    }).join();
}

} // namespace

int main(int argc, char** argv)
{
    CpuHogs hogs(argc, argv);
    hogs.Start(); // before any thread of ours exists
    platform::UsePreciseTimers();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("Periodic send on platform %s, %d CPU hog(s); targets: jitter p99 <= %.0f ms, no send later than "
                "%.0f ms\n",
                qPrintable(QApplication::platformName()), hogs.Count(), kJitterP99TargetMs, kLatenessTargetMs);
    PrintWhatTheTimerThreadGets();
    constexpr int k250k = 12, k1M = 15;
    for (const int period : {10, 100}) {
        Measure({"sim:load=100,peer=250,dlc=8", k250k, period}, seconds);
        Measure({"sim:load=100,peer=1000,dlc=8", k1M, period}, seconds);
    }
    return 0;
}
