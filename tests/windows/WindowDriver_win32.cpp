#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>

namespace {

// The dialog windows of this thread shown now; with `ownedOnly`, those that have an owner: the
// modal ones, which the tests check disable their owner (TakesNoInput).
std::vector<HWND> ShownDialogs(bool ownedOnly)
{
    struct Search {
        bool ownedOnly;
        std::vector<HWND> found;
    } search{ownedOnly, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) {
            auto& wanted = *reinterpret_cast<Search*>(context);
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            const bool owned = GetWindow(window, GW_OWNER) != nullptr;
            if (std::string(name) == "#32770" && IsWindowVisible(window) && (owned || !wanted.ownedOnly))
                wanted.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void End(const std::vector<HWND>& windows, int button)
{
    for (const HWND window : windows)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

std::string WindowCaption(HWND window)
{
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    return caption;
}

// Steps waiting for their thread timer, by the timer's ID.
std::map<UINT_PTR, std::function<void()>>& Steps()
{
    static std::map<UINT_PTR, std::function<void()>> steps;
    return steps;
}

// True while a dialog of this thread with an owner exists but is not shown yet: the dialog manager
// shows a modal box only once its loop first finds no message waiting, and a due timer is one.
bool AModalBoxIsStillHidden()
{
    bool hidden = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) {
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            if (std::string(name) == "#32770" && GetWindow(window, GW_OWNER) != nullptr && !IsWindowVisible(window))
                *reinterpret_cast<bool*>(context) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&hidden));
    return hidden;
}

void CALLBACK RunNow(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    auto step = Steps().extract(id);
    if (!step.empty())
        step.mapped()();
}

void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    auto step = Steps().extract(id);
    if (step.empty())
        return;
    if (AModalBoxIsStillHidden()) { // run it once the box is shown, as a user would act on it
        const UINT_PTR later = SetTimer(nullptr, 0, 10, RunStep);
        Steps()[later] = std::move(step.mapped());
        return;
    }
    step.mapped()();
}

} // namespace

// The system gives a click only to an enabled control of an enabled window; a modal loop disables
// the window's owner, so its buttons take none.
void ClickButton(platform::Dialog& dialog, int id)
{
    const HWND window = static_cast<HWND>(dialog.Handle());
    const HWND button = window != nullptr ? GetDlgItem(window, id) : nullptr;
    ASSERT_NE(button, nullptr) << id;
    if (IsWindowVisible(button) && IsWindowEnabled(button) && IsWindowEnabled(window))
        SendMessageA(button, BM_CLICK, 0, 0);
}

// A thread timer: every message loop of the thread, the dialog manager's modal one included,
// dispatches it.
void RunFromMessageLoop(std::function<void()> step)
{
    const UINT_PTR id = SetTimer(nullptr, 0, 0, RunStep);
    ASSERT_NE(id, 0u);
    Steps()[id] = std::move(step);
}

std::vector<std::string> OpenModalWindows()
{
    std::vector<std::string> captions;
    for (const HWND window : ShownDialogs(true))
        captions.push_back(WindowCaption(window));
    return captions;
}

void EndModalWindows() { End(ShownDialogs(true), IDOK); }

struct ModalLoopGuard::Timer {
    UINT_PTR id;
};

ModalLoopGuard::ModalLoopGuard(std::chrono::milliseconds timeout) : m_timer(std::make_unique<Timer>())
{
    m_timer->id = SetTimer(nullptr, 0, static_cast<UINT>(timeout.count()), RunNow);
    Steps()[m_timer->id] = [this] {
        m_fired = true;
        End(ShownDialogs(false), IDCANCEL);
    };
}

ModalLoopGuard::~ModalLoopGuard()
{
    KillTimer(nullptr, m_timer->id);
    Steps().erase(m_timer->id);
}

bool TakesNoInput(const platform::Dialog& dialog)
{
    const HWND window = static_cast<HWND>(dialog.Handle());
    return window != nullptr && !IsWindowEnabled(window);
}

std::string Caption(const platform::Dialog& dialog) { return WindowCaption(static_cast<HWND>(dialog.Handle())); }
