// Receive throughput through the real main window on the Win32 back end (run under Wine on Linux
// by scripts/windows/bench.sh), fed by the simulated adapter:
//   1. flood mode (the peer hands frames over as fast as they are taken), through the window;
//   2. 100% load of a 1 Mbit/s bus, through the window.
// Each run checks for lost frames as receive_bench does (bench/WindowReceiveRun.h). Each run's first
// half counts frames, CPU and paints (as the message loop takes the WM_PAINT messages) with nothing
// else going on; in its second half one thread posts a key press to an edit every 20 ms and another
// "clicks" Get CAN error code every 50 ms, and the time until the window thread has handled each is
// recorded.
//
// Usage: win32_receive_bench [flood seconds, default 10] [load seconds, default 60]
// (CPU hogs, when wanted, are started beside it by the script.)
#include "bench/WindowReceiveRun.h"
#include "platform/win32/DialogWindow.h"

#include <windows.h>

#include <map>
#include <optional>

namespace {

using namespace receive_bench;

// A thread message of the benchmark's own: click Get CAN error code.
constexpr UINT kClickMessage = WM_APP + 0x100;

// Another thread posts a message every `period`, numbered; the window thread calls Answer with the
// number when it has handled it, and the time since the posting is one sample.
class LatencyProbe {
public:
    LatencyProbe(std::function<void(WPARAM number)> post, std::chrono::milliseconds period) : m_post(std::move(post))
    {
        m_thread = std::thread([this, period] { Run(period); });
    }
    ~LatencyProbe() { Stop(); }
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;

    // Window thread.
    void Answer(WPARAM number)
    {
        if (number != m_current) // posted by an earlier probe
            return;
        m_samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - m_postedAt.load()).count());
        m_answered = true;
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void Print(const char* what) const { PrintLatencies(what, m_samples); }

private:
    void Run(std::chrono::milliseconds period)
    {
        while (!m_stop) {
            m_answered = false;
            m_postedAt = Clock::now();
            m_current = ++s_lastNumber;
            m_post(m_current);
            while (!m_answered && !m_stop)
                std::this_thread::sleep_for(50us);
            std::this_thread::sleep_for(period);
        }
    }

    // Numbers go on from probe to probe, so a message left from an earlier one is told apart.
    static inline std::atomic<WPARAM> s_lastNumber{0};
    std::atomic<WPARAM> m_current{0};
    std::function<void(WPARAM)> m_post;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    std::atomic<Clock::time_point> m_postedAt{};
    std::vector<double> m_samples; // window thread, read after Stop
};

// Counts the WM_PAINT messages the dialog and its controls get, dispatched by the message loop or
// sent at once (UpdateWindow, RedrawWindow), through window procedures of its own in front of
// theirs. (A hook on sent messages would see them too, but under Wine it makes every message sent
// cost a call to the window server.)
class PaintCounter {
public:
    PaintCounter(HWND dialog, HWND log)
    {
        s_log = log;
        s_logPaints = s_widgetPaints = 0;
        CountFor(dialog);
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            CountFor(child);
    }
    ~PaintCounter()
    {
        for (const auto& [window, procedure] : s_procedures)
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        s_procedures.clear();
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    uint64_t LogPaints() const { return s_logPaints; }
    uint64_t WidgetPaints() const { return s_widgetPaints; }

private:
    static void CountFor(HWND window)
    {
        s_procedures[window] =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Counting)));
    }
    static LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_PAINT) {
            ++s_widgetPaints;
            if (window == s_log)
                ++s_logPaints;
        }
        return CallWindowProcA(s_procedures.at(window), window, message, wParam, lParam);
    }

    // The window thread's: the windows' procedures run there.
    static inline std::map<HWND, WNDPROC> s_procedures;
    static inline HWND s_log = nullptr;
    static inline uint64_t s_logPaints = 0;
    static inline uint64_t s_widgetPaints = 0;
};

// The window thread's message loop, as the dialog's own modal loop runs it, with the probes
// answered and the paints counted on the way.
class Win32Loop {
public:
    Measurement Measure(CQDM2600_BEX_CAN_UtilityDlg& window, std::chrono::seconds during,
                        const std::function<uint64_t()>& received, double busLimit)
    {
        const auto dialog = static_cast<HWND>(platform::WindowHandle(window));
        m_window = &window;
        m_input = GetDlgItem(dialog, IDC_EDIT_PERIOD);
        m_paints.emplace(dialog, GetDlgItem(dialog, IDC_LIST_LOG));
        const HWND input = m_input;
        const DWORD windowThread = GetCurrentThreadId();

        // The first half: what the traffic costs, with nothing else going on, as for a user
        // watching; the second half: the probes, under the same traffic.
        const auto usageSpan = std::chrono::duration_cast<std::chrono::milliseconds>(during) / 2;
        const uint64_t framesBefore = received();
        const double cpuBefore = CpuSeconds();
        const double windowCpuBefore = ThisThreadCpuSeconds();
        const auto start = Clock::now();
        Pump(start + usageSpan);
        Measurement m;
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.frames = received() - framesBefore;
        m.cpuSeconds = CpuSeconds() - cpuBefore;
        m.windowCpuSeconds = ThisThreadCpuSeconds() - windowCpuBefore;
        m.logPaints = m_paints->LogPaints();
        m.widgetPaints = m_paints->WidgetPaints();
        m_paints.reset();
        m.Print(busLimit);

        m_keys.emplace([input](WPARAM number) { PostMessageA(input, WM_KEYDOWN, VK_F24, static_cast<LPARAM>(number)); },
                       20ms);
        m_clicks.emplace([windowThread](WPARAM number) { PostThreadMessageA(windowThread, kClickMessage, number, 0); },
                         50ms);
        Pump(start + std::chrono::duration_cast<std::chrono::milliseconds>(during));
        m_keys->Stop();
        m_clicks->Stop();
        m_keys->Print("input latency (key presses)");
        m_clicks->Print("click latency (Get CAN error code)");
        m_keys.reset();
        m_clicks.reset();
        return m;
    }

    void RunUntil(const std::function<bool()>& done)
    {
        while (!done())
            Pump(Clock::now() + 10ms);
    }
    void RunFor(std::chrono::milliseconds span) { Pump(Clock::now() + span); }

private:
    // Dispatches the thread's messages until `until`, sleeping while there are none.
    void Pump(Clock::time_point until)
    {
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            MSG message{};
            while (Clock::now() < until && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                Handle(message);
        }
    }

    void Handle(const MSG& message)
    {
        if (message.message == kClickMessage && message.hwnd == nullptr) {
            if (m_clicks) { // a click posted after the measurement ended is dropped
                m_window->Command(IDC_BUTTON_ERROR_CODE);
                m_clicks->Answer(message.wParam);
            }
            return;
        }
        if (message.message == WM_KEYDOWN && message.wParam == VK_F24 && message.hwnd == m_input) {
            if (m_keys)
                m_keys->Answer(static_cast<WPARAM>(message.lParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    CQDM2600_BEX_CAN_UtilityDlg* m_window = nullptr;
    HWND m_input = nullptr;
    std::optional<PaintCounter> m_paints;
    std::optional<LatencyProbe> m_keys;
    std::optional<LatencyProbe> m_clicks;
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0); // figures show as they come, into a pipe too
    const std::chrono::seconds flood{argc > 1 ? std::atoi(argv[1]) : 10};
    const std::chrono::seconds load{argc > 2 ? std::atoi(argv[2]) : 60};
    std::printf("win32_receive_bench on the Win32 back end, %u hardware threads\n", std::thread::hardware_concurrency());

    MeasureChangeCost();
    Win32Loop loop;
    const RunResult flooded = RunRealWindow(loop, kFloodBus, false, flood);
    MeasureAdapterAlone(std::chrono::seconds(10));
    const RunResult full = RunRealWindow(loop, kFullBus, true, load);
    std::printf("\nsummary: flood %.0f frames/s through the window, %s; full 1 Mbit/s bus for %lld s, %s\n",
                flooded.framesPerSecond, flooded.noLoss ? "counts agree (bookkeeping only)" : "COUNTS DISAGREE",
                static_cast<long long>(load.count()), full.noLoss ? "no frame lost" : "FRAMES LOST");
    return flooded.noLoss && full.noLoss ? 0 : 1;
}
