// A dialog window built from a DialogTemplate, with its controls addressed by numeric ID: our
// stand-in for a Windows dialog and the MFC CDialog around it, declared once for every toolkit.
// It holds the behaviour (test hooks, default handlers, one destruction, timers by ID, combo
// selection by text); the toolkit's DialogPeer gives the window and its primitives.
//
// Handlers know it only as DialogItems (the by-ID calls), so they read like the window's behaviour
// and build without a toolkit. All calls are for the window thread.
#pragma once

#include "platform/Commands.h"
#include "platform/DialogItems.h"
#include "platform/DialogPeer.h"
#include "platform/DialogTemplate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

// System commands the window's own system menu offers besides the appended entries. The low
// four bits of a command are the system's own.
inline constexpr int kSysCommandMinimize = 0xF020;
inline constexpr int kSysCommandClose = 0xF060;

class Dialog : public DialogItems, private DialogPeer::Events {
public:
    // `owner`: the window this one belongs to (its modal loop blocks the owner).
    explicit Dialog(const DialogTemplate& dialogTemplate, Dialog* owner = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the window modally: OnInitDialog before it is first shown, OnDestroy when it has closed.
    // While it runs, every other window of the program takes no input (its owner included).
    // Returns the result passed to EndDialog, 0 when none was.
    int DoModal();
    // Runs OnInitDialog (once), shows the window and gives the first enabled control in tab order
    // the focus, without a modal loop. DoModal starts with it; tests drive a window this way.
    void Create();
    // Ends the modal loop with `result` (OK, Esc, the close button all come here).
    void EndDialog(int result);
    // Ends the window and runs OnDestroy, once; later calls do nothing. Derived classes call it
    // from their destructor too, so a window never shown is also destroyed in order.
    void DestroyWindow();
    bool IsDestroyed() const { return m_destroyed; }

    // --- controls, timers and message boxes by ID (the DialogItems calls and the window's own) --
    using DialogItems::ItemText;
    std::string ItemText(int id) const override;
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int id, bool enabled) override;
    bool IsItemEnabled(int id) const; // false for an unknown ID
    void WhenItemTextChanges(int id, std::function<void()> changed) override;
    void WhenFrameEnds(std::function<void()> ending) override { m_frameEnds = std::move(ending); }

    int ComboGetCurSel(int id) const override;
    std::string ComboText(int id, int index) const override;
    void ComboResetContent(int id);
    void ComboInsertString(int id, int index, const std::string& text); // index -1 appends
    void ComboSetCurSel(int id, int index);
    int ComboCount(int id) const;

    int ListCount(int id) const override;
    std::string ListText(int id, int index) const;
    void ListInsertString(int id, int index, const std::string& text) override;
    void ListDeleteString(int id, int index) override;
    void ListResetContent(int id) override;

    // Timer ticks run OnTimer(id) on the window thread.
    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    bool IsTimerActive(int id) const;
    int TimerPeriod(int id) const; // the period in use, 0 when the timer is not running

    void MessageBox(const std::string& text) override;
    std::unique_ptr<WindowWakeUp> MakeWakeUp(std::function<void()> handler) override;

    // --- system menu, commands, icon ----------------------------------------------------------
    // Entries appended to the window's system menu (on Linux, where the window manager owns the
    // title bar's menu, the context menu of the window's background). An empty text appends a
    // separator. Choosing an entry calls OnSysCommand with its command.
    void AppendSystemMenuItem(int command, const std::string& text);
    void SysCommand(int command) { OnSysCommand(command); }
    // A command as if its push button had been clicked (or its key pressed), enabled or not.
    void Command(int id) { CommandChosen(id); }
    // The window's icon, and that of its icon controls, from the program's icon resource `id`.
    void SetIcon(int resourceId);

    // Tests observe modal windows instead of blocking on them: while a hook is set, DoModal creates
    // the window, calls the hook with it instead of running a modal loop, then destroys it.
    static void SetModalLoopHook(std::function<void(Dialog&)> hook);

    // Where the toolkit's writes are costly (DialogPeer::HoldsText, HoldsRepaint), the texts of
    // edits no one listens to and the repaints of list boxes wait until a frame after the first
    // such change: a flood of lines and counts costs one paint a frame. A change after a quiet
    // spell is shown a short frame later. While changes keep coming, lines scroll by faster than
    // anyone reads them, and a frame lasts longer: five updates a second still show the count and
    // the log moving, and each paint costs the same whatever the bus's load, so on a busy bus the
    // paints were most of the window's work. What a command changes is shown as it returns, so a
    // click is answered at once however long the frame.
    static constexpr std::chrono::milliseconds kHeldFrame{40};
    static constexpr std::chrono::milliseconds kStreamFrame{200};
    // The frame for a change held `sinceShown` after held changes were last shown: changes keep
    // coming when it is less than a short frame.
    static std::chrono::milliseconds FrameHeldFor(std::chrono::steady_clock::duration sinceShown);

    // The toolkit's side of the window, for that toolkit's own code and tests.
    const DialogPeer& Peer() const { return m_peer; }

protected:
    virtual void OnInitDialog() {}
    // Push button clicks and the dialog keys by ID. The default ends the window on OK and Cancel;
    // derived windows pass the IDs they do not handle on to it.
    virtual void OnCommand(int id);
    // The default minimises on kSysCommandMinimize and cancels on kSysCommandClose.
    virtual void OnSysCommand(int command);
    virtual void OnTimer(int /*id*/) {}
    virtual void OnDestroy() {}

private:
    // DialogPeer::Events
    void Initialise() override;
    void CommandChosen(int id) override;
    bool SystemCommandChosen(int command) override;
    void Timer(int id) override;
    void TextChanged(int id) override;
    void Destroyed() override;
    void FrameOver() override;
    void MessageHandled() override;

    bool IsHolding() const { return !m_heldTexts.empty() || !m_heldLists.empty(); }
    void StartHolding(); // the first change held starts the frame
    void StartFrame(std::chrono::milliseconds frame);
    void HoldRepaint(int listId);
    void EndFrame(); // takes in what WhenFrameEnds's hook holds, then shows it all
    void ShowFrameNow(); // EndFrame, and paints it at once
    void ShowHeldChanges();

    DialogPeer m_peer;
    std::map<int, uint32_t> m_timers;                              // running timers by ID: their periods
    std::map<int, std::vector<std::function<void()>>> m_listeners; // by control ID
    std::set<int> m_appendedCommands;                              // without their low four bits
    std::map<int, std::string> m_heldTexts;                        // edits' texts that wait for the frame
    std::set<int> m_heldLists;                                     // list boxes whose repaint waits for it
    std::chrono::steady_clock::time_point m_frameOverAt;           // when the frame being held is over
    std::chrono::steady_clock::time_point m_lastShown;             // held changes last shown (never: the clock's start)
    std::function<void()> m_frameEnds;                             // runs as a frame ends, before it is shown
    int m_result = 0;
    bool m_initialised = false;
    bool m_destroyed = false;
};

// Tests observe message boxes instead of blocking on them: while a hook is set, MessageBox calls it
// with (caption, text) and shows nothing. Pass an empty function to show boxes again.
void SetMessageBoxHook(std::function<void(const std::string& caption, const std::string& text)> hook);

} // namespace platform
