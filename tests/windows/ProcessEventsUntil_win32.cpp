#include "tests/support/ProcessEventsUntil.h"

#include <windows.h>

// The thread's messages, the dialog keys included, as the program's message loop runs them.
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        MSG message{};
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        // Asked again after each message, so a flood of them never keeps the answer waiting.
        const HWND dialog = GetAncestor(message.hwnd, GA_ROOT);
        if (dialog != nullptr && IsDialogMessageA(dialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}
