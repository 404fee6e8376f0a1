/*
 * Turns a wake-up request into a call of the handler on the thread that created the window. Wake
 * posts a message and WakeAfter sets a timer; both come out in Procedure, which finds the object
 * through the window's user data. That thread must keep dispatching messages, or the handler does
 * not run.
 */
#include "platform/win32/MessageWindowWakeUp.h"

#include <windows.h>

#include <stdexcept>

namespace platform {
namespace {

constexpr UINT kWake = WM_APP;
// One timer ID for every delay: a further WakeAfter replaces the pending timer, so the last delay
// counts.
constexpr UINT_PTR kWakeTimer = 1;
constexpr const char* kWindowClass = "QDM2600_BEX_CAN_WakeUp";

class MessageWindowWakeUp final : public WindowWakeUp {
public:
    explicit MessageWindowWakeUp(std::function<void()> handler) : m_handler(std::move(handler))
    {
        RegisterOnce();
        m_window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleA(nullptr), this);
        if (m_window == nullptr)
            throw std::runtime_error("no message window for the window thread's wake-up");
    }

    // Messages still posted to the window go with it.
    ~MessageWindowWakeUp() override { DestroyWindow(m_window); }

    void Wake() override { PostMessageA(m_window, kWake, 0, 0); }

    // Windows runs timers of less than 10 ms at 10 ms.
    void WakeAfter(std::chrono::milliseconds delay) override
    {
        ::SetTimer(m_window, kWakeTimer, static_cast<UINT>(delay.count()), nullptr);
    }

private:
    static void RegisterOnce()
    {
        // The static's initializer runs once, so further objects reuse the class. A failed
        // registration surfaces as the null window in the constructor.
        static const bool registered = [] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = kWindowClass;
            return RegisterClassA(&windowClass) != 0;
        }();
        (void)registered;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // The constructor's `this` arrives here; a message that comes earlier finds null and
            // gets the default handling.
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* self = reinterpret_cast<MessageWindowWakeUp*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_TIMER && wParam == kWakeTimer) {
            // A Win32 timer repeats until it is killed. Killing it before the handler runs lets
            // the handler call WakeAfter without losing the new timer.
            KillTimer(window, kWakeTimer);
            self->m_handler();
            return 0;
        }
        if (self != nullptr && message == kWake) {
            self->m_handler();
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    const std::function<void()> m_handler;
    HWND m_window = nullptr;
};

} // namespace

std::unique_ptr<WindowWakeUp> MakeMessageWindowWakeUp(std::function<void()> handler)
{
    return std::make_unique<MessageWindowWakeUp>(std::move(handler));
}

} // namespace platform
