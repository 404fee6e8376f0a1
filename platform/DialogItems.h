// The window as its handlers see it: controls, timers and message boxes by numeric ID, like the
// dialog calls of the Windows program they stand for. No toolkit type appears here, so handlers
// build and test without one; each window back end (platform/widgets/) implements it.
//
// Texts are std::string holding one byte per character: Latin-1 (on Windows the ANSI code page).
// A character the back end cannot give in one byte reads as '?'.
// All calls are for the window thread.
#pragma once

#include "platform/WindowWakeUp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class DialogItems {
public:
    // --- controls -----------------------------------------------------------------------------
    virtual std::string ItemText(int id) const = 0; // empty for an unknown ID
    // The text cut to `capacity` - 1 characters, as read into a fixed buffer.
    std::string ItemText(int id, int capacity) const;
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual void EnableItem(int id, bool enabled) = 0;
    // Calls `changed` after each change of the text of control `id` (an edit field's text, a combo
    // box's edit text or selection; typed, pasted or set by the program) for as long as the window
    // lives. Nothing for a control of another kind or an unknown ID.
    virtual void WhenItemTextChanges(int id, std::function<void()> changed) = 0;

    // Combo boxes. The index is that of the entry the edit text selects, -1 when it selects none.
    virtual int ComboGetCurSel(int id) const = 0;
    virtual std::string ComboText(int id, int index) const = 0;

    // List boxes (the traffic log). Index -1 appends.
    virtual int ListCount(int id) const = 0;
    virtual void ListInsertString(int id, int index, const std::string& text) = 0;
    virtual void ListDeleteString(int id, int index) = 0;
    virtual void ListResetContent(int id) = 0;

    // --- timers ---------------------------------------------------------------------------------
    // Like Windows: periods below 10 ms run at 10 ms, periods above 2^31 - 1 ms at 2^31 - 1.
    // Setting a running timer again restarts it with the new period. The window's OnTimer(id)
    // runs on each tick.
    virtual void SetTimer(int id, uint32_t periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // The period a timer set with `periodMs` runs at.
    static uint32_t TimerPeriodFor(uint32_t periodMs);

    // --- message box: modal, caption = the program's name, OK only, no icon -------------------
    virtual void MessageBox(const std::string& text) = 0;

    // Held changes (see Dialog) are shown once their frame is over. `ending` runs on the window
    // thread as a frame's time runs out, just before they are shown, until replaced (empty:
    // none): what it holds then is shown in that frame, and it runs again for each frame that ends
    // within a modal loop it opens. The window takes in what its workers handed over meanwhile
    // (WindowHandOff::ApplyDuringRest, which applies nothing from within a change).
    virtual void WhenFrameEnds(std::function<void()> ending) = 0;

    // --- waking the window thread from another ---------------------------------------------------
    // A wake-up whose handler runs on the window thread (see WindowWakeUp); it may outlive the
    // window's handle but not this object, and is destroyed on the window thread.
    virtual std::unique_ptr<WindowWakeUp> MakeWakeUp(std::function<void()> handler) = 0;

protected:
    ~DialogItems() = default;
};

} // namespace platform
