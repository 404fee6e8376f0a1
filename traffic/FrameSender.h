// Send and Auto Send: the frame composed in the "Message" group, transmitted once or on timer 1.
#pragma once

#include "adapter/AdapterApi.h"
#include "platform/LocalTime.h"

#include <chrono>
#include <ctime>
#include <memory>

namespace platform {
class DialogItems;
class TimerThread;
}
class TrafficDisplay;

class FrameSender {
public:
    FrameSender(platform::DialogItems& dialog, TrafficDisplay& display, const AdapterApi& api);
    ~FrameSender();

    // Button 1029, and each tick of timer 1 run on the window thread: reads the Message group,
    // writes the identifier back as sent, sends, logs.
    void SendFrame();
    // Button 1031. Auto Send runs timer 1 on a timer thread: each tick sends the frame the Message
    // group shows at that moment (kept up to date as its fields change) and hands only the
    // identifier's write-back, the log line and the counter to the window thread.
    void ToggleAutoSend();
    void StopAutoSend(); // on Close and when the window is destroyed; no tick sends after it
    bool AutoSendActive() const { return m_autoSendActive; }
    // The period Auto Send's timer runs at; zero while it is not running.
    std::chrono::milliseconds AutoSendPeriod() const;

private:
    CAN_Message ReadMessageGroup() const;
    // The one place a send attempt is shown: its "==>" line and counter.
    void ShowSendResult(const CAN_Message& message, const LocalTime& time, const timespec& sentAt, int result);

    platform::DialogItems& m_dialog;
    TrafficDisplay& m_display;
    const AdapterApi& m_api;
    bool m_autoSendActive = false;
    std::unique_ptr<platform::TimerThread> m_autoSendTimer; // null: the window's timer 1 ticks
    // The Message group's frame, shared with the timer thread.
    struct Composed;
    std::shared_ptr<Composed> m_composed;
};
