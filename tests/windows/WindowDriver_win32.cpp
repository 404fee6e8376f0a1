#include "tests/support/WindowDriver.h"

#include "platform/win32/DialogWindow.h"

#include "tests/support/ProcessEventsUntil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <utility>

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
    const HWND window = static_cast<HWND>(platform::WindowHandle(dialog));
    const HWND button = window != nullptr ? GetDlgItem(window, id) : nullptr;
    ASSERT_NE(button, nullptr) << id;
    if (IsWindowVisible(button) && IsWindowEnabled(button) && IsWindowEnabled(window))
        SendMessageA(button, BM_CLICK, 0, 0);
}

namespace {

HWND ItemWindow(const platform::Dialog& dialog, int id)
{
    const HWND window = static_cast<HWND>(platform::WindowHandle(dialog));
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

// The window that takes a control's keys: a combo box's edit field, else the control itself.
HWND KeyTarget(const platform::Dialog& dialog, int id)
{
    const HWND control = ItemWindow(dialog, id);
    char name[16] = {};
    if (control != nullptr && GetClassNameA(control, name, sizeof name) > 0 && lstrcmpiA(name, "ComboBox") == 0)
        if (const HWND edit = GetWindow(control, GW_CHILD); edit != nullptr)
            return edit;
    return control;
}

// The ID of `dialog`'s control that is or holds `window`; 0 when none.
int ControlIdOf(HWND dialog, HWND window)
{
    while (window != nullptr && GetParent(window) != dialog)
        window = GetParent(window);
    return window != nullptr ? GetDlgCtrlID(window) : 0;
}

// The messages waiting now, the dialog keys included: one round of the message loop.
void RunWaitingMessages()
{
    bool ran = false;
    ProcessEventsUntil([&] { return std::exchange(ran, true); });
}

} // namespace

void TypeText(platform::Dialog& dialog, int id, const std::string& text)
{
    const HWND target = KeyTarget(dialog, id);
    ASSERT_NE(target, nullptr) << id;
    const auto end = static_cast<WPARAM>(GetWindowTextLengthA(target));
    SendMessageA(target, EM_SETSEL, end, static_cast<LPARAM>(end));
    for (const char c : text)
        SendMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 0);
}

// Esc and Enter go through the dialog manager as the message loop gives them; F1 comes from the
// keyboard itself, which the system turns into WM_HELP.
void PressKey(platform::Dialog& dialog, int id, DialogKey key)
{
    const HWND target = KeyTarget(dialog, id);
    ASSERT_NE(target, nullptr) << id;
    const HWND window = static_cast<HWND>(platform::WindowHandle(dialog));
    SetForegroundWindow(window);
    // As the Tab key moves it: a push button given the focus so becomes the default one.
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ItemWindow(dialog, id)), TRUE);
    SetFocus(target);
    switch (key) {
    case DialogKey::Escape: PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0); break;
    case DialogKey::Enter: PostMessageA(target, WM_KEYDOWN, VK_RETURN, 0); break;
    case DialogKey::F1: {
        INPUT keys[2] = {};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, keys, sizeof(INPUT));
        break;
    }
    }
    RunWaitingMessages();
}

void ClickCloseButton(platform::Dialog& dialog)
{
    SendMessageA(static_cast<HWND>(platform::WindowHandle(dialog)), WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The dialog manager's own walk: GetNextDlgTabItem, as the Tab key takes it.
std::vector<int> TabOrderIds(const platform::Dialog& dialog, const std::vector<int>& ids)
{
    const HWND window = static_cast<HWND>(platform::WindowHandle(dialog));
    const HWND start = ItemWindow(dialog, ids.front());
    std::vector<int> order;
    HWND control = start;
    do {
        const int id = GetDlgCtrlID(control);
        if (std::find(ids.begin(), ids.end(), id) != ids.end() && std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
        control = GetNextDlgTabItem(window, control, FALSE);
    } while (control != nullptr && control != start && order.size() <= ids.size());
    return order;
}

int FocusedId(const platform::Dialog& dialog, const std::vector<int>& ids)
{
    const int id = ControlIdOf(static_cast<HWND>(platform::WindowHandle(dialog)), GetFocus());
    return std::find(ids.begin(), ids.end(), id) != ids.end() ? id : 0;
}

std::string ShownText(const platform::Dialog& dialog, int id)
{
    char text[256] = {};
    GetWindowTextA(ItemWindow(dialog, id), text, sizeof text);
    return text;
}

int TopLine(const platform::Dialog& dialog, int id)
{
    return static_cast<int>(SendMessageA(ItemWindow(dialog, id), LB_GETTOPINDEX, 0, 0));
}

bool IsShown(const platform::Dialog& dialog)
{
    const HWND window = static_cast<HWND>(platform::WindowHandle(dialog));
    return window != nullptr && IsWindowVisible(window);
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
    const HWND window = static_cast<HWND>(platform::WindowHandle(dialog));
    return window != nullptr && !IsWindowEnabled(window);
}

std::string Caption(const platform::Dialog& dialog) { return WindowCaption(static_cast<HWND>(platform::WindowHandle(dialog))); }
