// What a toolkit gives platform::Dialog: a window made from a template, its modal loop, and the
// primitives of its controls, timers, message box, wake-up and icon, each by numeric ID. All
// behaviour the program sees beyond these (hooks, default handlers, one destruction, timers by ID,
// combo selection by text) is the Dialog's. Declared once; each toolkit's folder defines these
// functions and its Native (platform/widgets/DialogWindow.cpp, platform/win32/DialogWindow.cpp),
// and the build takes one folder. All calls are for the window thread.
#pragma once

#include "platform/DialogTemplate.h"
#include "platform/WindowWakeUp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class DialogPeer {
public:
    // What the window reports to its Dialog.
    class Events {
    public:
        // Once the window exists, before it is first shown.
        virtual void Initialise() = 0;
        // A push button clicked or a dialog key pressed (Esc Cancel, Enter OK, F1 Help).
        virtual void CommandChosen(int id) = 0;
        // A system-menu command; false when the Dialog leaves it to the system.
        virtual bool SystemCommandChosen(int command) = 0;
        virtual void Timer(int id) = 0;
        // A watched edit's or combo box's text changed (typed, pasted, set or selected).
        virtual void TextChanged(int id) = 0;
        // The window is going away; its controls are still there.
        virtual void Destroyed() = 0;
        // The frame StartFrame asked for is over.
        virtual void FrameOver() = 0;
        // The window has handled a message (the frame's timer waits while messages keep coming).
        virtual void MessageHandled() = 0;

    protected:
        ~Events() = default;
    };

    // A window of `dialogTemplate`, owned by `owner` (none: a window of its own), reporting to
    // `events`; made on screen by Create or RunModal.
    DialogPeer(const DialogTemplate& dialogTemplate, DialogPeer* owner, Events& events);
    ~DialogPeer();
    DialogPeer(const DialogPeer&) = delete;
    DialogPeer& operator=(const DialogPeer&) = delete;

    // --- life cycle ---------------------------------------------------------------------------
    // Makes the window when there is none yet (Initialise comes then), shows it and gives the first
    // enabled control in tab order the focus. `modal`: the window is about to be a modal one.
    void Create(bool modal);
    // Runs the window modally, its owner taking no input meanwhile; returns what End was given.
    int RunModal();
    // Ends the modal loop with `result`; outside one, ends the window as the toolkit does.
    void End(int result);
    // Hides or destroys the window (Destroyed comes when the toolkit destroys it).
    void Destroy();
    void Minimize();

    // --- controls by ID; an unknown ID reads as empty, 0 or -1 and takes nothing ----------------
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);
    void Enable(int id, bool enabled);
    bool IsEnabled(int id) const;
    // From now on the changes of control `id`'s text come as TextChanged(id); the window may be
    // made later. Nothing for a control of another kind.
    void Watch(int id);

    int ComboCount(int id) const;
    std::string ComboText(int id, int index) const;
    int ComboCurrent(int id) const; // the entry last selected, -1 for none or no combo box
    void ComboInsert(int id, int index, const std::string& text); // index -1 appends
    void ComboSelect(int id, int index);
    void ComboReset(int id);

    int ListCount(int id) const;
    std::string ListText(int id, int index) const;
    void ListInsert(int id, int index, const std::string& text); // index -1 appends
    void ListDelete(int id, int index);
    void ListReset(int id);

    // --- changes held for a frame, where the toolkit's own writes or paints are costly ----------
    // True when writing control `id`'s text is worth holding until the frame is over.
    bool HoldsText(int id) const;
    // True when list box `id`'s repaints are worth holding; FreezeRepaint holds them, ThawRepaint
    // shows the list's last line and paints it.
    bool HoldsRepaint(int id) const;
    void FreezeRepaint(int id);
    void ThawRepaint(int id);
    // FrameOver comes once `periodMs` has passed (while no message waits), unless stopped before.
    void StartFrame(uint32_t periodMs);
    void StopFrame();
    // Paints what waits to be painted, the whole window at once.
    void PaintNow();

    // --- the rest of the window ---------------------------------------------------------------
    // A native timer whose ticks come as Timer(id); false when none could be started.
    bool StartTimer(int id, uint32_t periodMs);
    void StopTimer(int id);
    // Modal, OK only, no icon.
    void ShowMessageBox(const std::string& caption, const std::string& text);
    std::unique_ptr<WindowWakeUp> MakeWakeUp(std::function<void()> handler);
    // An empty text appends a separator.
    void AppendSystemMenuItem(int command, const std::string& text);
    // The window's icon, and that of its icon controls, from the program's icon resource `id`.
    void SetIcon(int resourceId);

    // The toolkit's window and what it keeps, for that toolkit's own code and tests.
    struct Native;
    Native& GetNative() const { return *d; }

private:
    std::unique_ptr<Native> d;
};

// The program file's name without its extension: the caption of every message box.
std::string ApplicationName();

} // namespace platform
