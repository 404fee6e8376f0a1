// The window as its handlers see it: controls, timers and message boxes by numeric ID, like the
// dialog calls of the Windows program they stand for. No widget type appears here, so handlers
// build and test without Qt Widgets; platform::Dialog implements it on real widgets.
// All calls are for the window thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class DialogItems {
public:
    // --- controls -----------------------------------------------------------------------------
    virtual QString ItemText(int id) const = 0; // empty for an unknown ID
    // The text cut to `capacity` - 1 characters, one Latin-1 byte each (any other character is
    // '?'), as read into a fixed buffer.
    std::string ItemText(int id, int capacity) const;
    virtual void SetItemText(int id, const QString& text) = 0;
    virtual void EnableItem(int id, bool enabled) = 0;
    virtual bool IsItemEnabled(int id) const = 0;
    // Calls `changed` after each change of the text of control `id` (an edit field's text, a combo
    // box's edit text or selection; typed, pasted or set by the program) for as long as the window
    // lives. Nothing for a control of another kind or an unknown ID.
    virtual void WhenItemTextChanges(int id, std::function<void()> changed) = 0;

    // Combo boxes. The index is that of the entry the edit text selects, -1 when it selects none.
    virtual int ComboGetCurSel(int id) const = 0;
    virtual QString ComboText(int id, int index) const = 0;

    // List boxes (the traffic log). Index -1 appends.
    virtual int ListCount(int id) const = 0;
    virtual void ListInsertString(int id, int index, const QString& text) = 0;
    virtual void ListDeleteString(int id, int index) = 0;
    virtual void ListResetContent(int id) = 0;

    // --- timers ---------------------------------------------------------------------------------
    // Like Windows: periods below 10 ms run at 10 ms, periods above 2^31 - 1 ms at 2^31 - 1.
    // Setting a running timer again restarts it with the new period. The window's OnTimer(id)
    // runs on each tick.
    virtual void SetTimer(int id, uint32_t periodMs) = 0;
    // The same timer (same ID, same clamps) run on a thread of its own instead: `tick` runs on
    // that thread at each tick, OnTimer does not. False when no thread could be created (no timer
    // is running then).
    virtual bool SetThreadTimer(int id, uint32_t periodMs, std::function<void()> tick) = 0;
    virtual void KillTimer(int id) = 0;

    // --- message box: modal, caption = the program's name, OK only, no icon -------------------
    virtual void MessageBox(const QString& text) = 0;

protected:
    ~DialogItems() = default;
};

} // namespace platform
