// What the window tests need of a window besides platform::Dialog's own calls: a user's clicks,
// keys and typing, the focus, the message loop run from inside a modal loop, and the modal windows
// open. Everything else they do by control ID through the Dialog, the same on both back ends. One
// file per back end: tests/support/WindowDriver_widgets.cpp (Qt), tests/windows/WindowDriver_win32.cpp
// (Win32).
// The message loop itself is run by ProcessEventsUntil (tests/support/ProcessEventsUntil.h).
#pragma once

#include "platform/Dialog.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Clicks push button `id` as the window system delivers a user's click: nothing happens when the
// button is disabled or its window takes no input (a modal window of the program is open).
void ClickButton(platform::Dialog& dialog, int id);

// Types `text` at the end of control `id`'s text (a combo box's edit field), key by key as a user
// does: a read-only edit takes none of it.
void TypeText(platform::Dialog& dialog, int id, const std::string& text);

// The dialog keys a user presses.
enum class DialogKey { Escape, Enter, F1 };
// Gives control `id` the focus and presses `key` there. What the key does may come once the
// message loop runs (ProcessEventsUntil).
void PressKey(platform::Dialog& dialog, int id, DialogKey key);

// Ends `dialog` as its caption's close button does.
void ClickCloseButton(platform::Dialog& dialog);

// The IDs among `ids` in the order the Tab key reaches them from the first of them, each once.
std::vector<int> TabOrderIds(const platform::Dialog& dialog, const std::vector<int>& ids);
// The ID among `ids` of the control holding the focus in `dialog`; 0 when none of them does.
int FocusedId(const platform::Dialog& dialog, const std::vector<int>& ids);

// What control `id` shows now: the control's own text, which lags the Dialog's own (ItemText)
// while the change is held for the frame.
std::string ShownText(const platform::Dialog& dialog, int id);
// The first line list box `id` shows.
int TopLine(const platform::Dialog& dialog, int id);

// True while `dialog` is on screen.
bool IsShown(const platform::Dialog& dialog);

// Runs `step` on the window thread from its message loop, a modal loop included, once the loop
// runs next.
void RunFromMessageLoop(std::function<void()> step);

// The captions of the program's modal windows open now.
std::vector<std::string> OpenModalWindows();
// Ends every modal window open now, as its OK button does.
void EndModalWindows();

// A guard against a test hanging in a modal loop, never a measure of speed: once `timeout` has
// passed it ends every window of the program still shown, modal or not, and says so.
class ModalLoopGuard {
public:
    explicit ModalLoopGuard(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    ~ModalLoopGuard();
    ModalLoopGuard(const ModalLoopGuard&) = delete;
    ModalLoopGuard& operator=(const ModalLoopGuard&) = delete;
    bool Fired() const { return m_fired; }

private:
    struct Timer; // the back end's
    std::unique_ptr<Timer> m_timer;
    bool m_fired = false;
};

// True when `dialog` takes no input from the user now: a modal window of the program is open.
bool TakesNoInput(const platform::Dialog& dialog);

// The caption of `dialog`'s title bar.
std::string Caption(const platform::Dialog& dialog);
