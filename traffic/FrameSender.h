// Send and Auto Send: the frame composed in the "Message" group, transmitted once or on timer 1.
#pragma once

#include "adapter/AdapterApi.h"

#include <chrono>
#include <memory>

namespace platform {
class DialogItems;
class TimerThread;
}
class TrafficDisplay;
class WindowTurn;

class FrameSender {
public:
    using Clock = std::chrono::steady_clock;

    FrameSender(platform::DialogItems& dialog, TrafficDisplay& display, WindowTurn& turn, const AdapterApi& api);
    ~FrameSender();

    // Button 1029, and each tick of timer 1 run on the window thread: reads the Message group,
    // writes the identifier back as sent, sends, shows the frame event. Within a user action.
    // While the library does not answer, nothing is sent and the failure is shown.
    void SendFrame();
    // Button 1031 while Auto Send is off (within a user action). It runs timer 1 on a timer
    // thread: each tick takes the library's turn, reserves its place in the queue to the window
    // thread, sends the frame the Message group shows at that moment (kept up to date as its fields
    // change) and fills its place with the identifier's write-back and the frame event. A tick
    // that gets no turn (a call does not answer) shows the failure in its place; one stuck in the
    // library gives its place up after WindowTurn::kAnswerWait, and shows its line when it returns.
    void StartAutoSend();
    // Button 1031 while Auto Send is on, Close and the window's end (not within a user action: the
    // tick it waits for needs the library's turn). No tick starts once it returns; a tick inside
    // the library is waited for until `deadline` and its line shown first. A tick that returns
    // later still shows its line when it returns.
    void StopAutoSend(Clock::time_point deadline = Clock::time_point::max());
    bool AutoSendActive() const { return m_autoSendActive; }
    // The period Auto Send's timer thread runs at; zero while none runs.
    std::chrono::milliseconds AutoSendPeriod() const;

private:
    CAN_Message ReadMessageGroup() const;

    platform::DialogItems& m_dialog;
    TrafficDisplay& m_display;
    WindowTurn& m_turn;
    const AdapterApi& m_api;
    bool m_autoSendActive = false;
    std::unique_ptr<platform::TimerThread> m_autoSendTimer; // null: the window's timer 1 ticks
    // The Message group's frame, shared with the timer thread.
    struct Composed;
    std::shared_ptr<Composed> m_composed;
};
