// A dialog window built from a DialogTemplate on Win32, with its controls addressed by numeric ID:
// the Win32 back end of the same facade platform/widgets/Dialog.h gives on Qt. The template goes
// to the dialog manager as an in-memory DLGTEMPLATE; controls, timers, message boxes and the
// system menu are the Windows ones. No Windows header appears here.
// All calls are for the window thread.
#pragma once

#include "platform/Commands.h"
#include "platform/DialogItems.h"
#include "platform/DialogTemplate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// System commands the window's own system menu offers besides the appended entries.
inline constexpr int kSysCommandMinimize = 0xF020;
inline constexpr int kSysCommandClose = 0xF060;

class Dialog : public DialogItems {
public:
    // `owner`: the window this one belongs to (its modal loop disables the owner).
    explicit Dialog(const DialogTemplate& dialogTemplate, Dialog* owner = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the window modally: OnInitDialog before it is first shown, OnDestroy when it has closed.
    // Returns the result passed to EndDialog.
    int DoModal();
    // Creates and shows the window without a modal loop (OnInitDialog runs); tests drive it so.
    void Create();
    // Ends the modal loop with `result` (OK, Esc, the close button all come here).
    void EndDialog(int result);
    // Destroys the window and runs OnDestroy, once; later calls do nothing. Derived classes call
    // it from their destructor too.
    void DestroyWindow();
    bool IsDestroyed() const { return m_destroyed; }
    // The window's handle (an HWND), nullptr before Create and after destruction.
    void* Handle() const;

    // --- controls, timers and message boxes by ID ---------------------------------------------
    using DialogItems::ItemText;
    std::string ItemText(int id) const override;
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int id, bool enabled) override;
    bool IsItemEnabled(int id) const;
    void WhenItemTextChanges(int id, std::function<void()> changed) override;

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

    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    bool IsTimerActive(int id) const;
    int TimerPeriod(int id) const; // the period in use, 0 when the timer is not running

    void MessageBox(const std::string& text) override;
    std::unique_ptr<WindowWakeUp> MakeWakeUp(std::function<void()> handler) override;

    // --- system menu, commands, icon ----------------------------------------------------------
    // Appended to the window's system menu; an empty text appends a separator. Choosing the entry
    // calls OnSysCommand with its command.
    void AppendSystemMenuItem(int command, const std::string& text);
    void SysCommand(int command) { OnSysCommand(command); }
    // A command as if its push button had been clicked (or its key pressed), enabled or not.
    void Command(int id) { OnCommand(id); }
    // The window's icon, and that of its icon controls, from the program's icon resource `id`.
    void SetIcon(int resourceId);

    // Tests observe modal windows instead of blocking on them: while a hook is set, DoModal creates
    // the window, calls the hook with it instead of running a modal loop, then destroys it.
    static void SetModalLoopHook(std::function<void(Dialog&)> hook);

    // The dialog procedure's work, for the back end's own code.
    struct Private;

protected:
    virtual void OnInitDialog() {}
    // Push button clicks and the dialog keys by ID. The default ends the window on OK and Cancel.
    virtual void OnCommand(int id);
    // The default minimises on kSysCommandMinimize and closes on kSysCommandClose.
    virtual void OnSysCommand(int command);
    virtual void OnTimer(int /*id*/) {}
    virtual void OnDestroy() {}

private:
    friend struct Private;
    std::unique_ptr<Private> d;
    bool m_initialised = false;
    bool m_destroyed = false;
};

// The program file's name without its extension: the caption of every message box.
std::string ApplicationName();

// Tests observe message boxes instead of blocking on them: while a hook is set, MessageBox calls it
// with (caption, text) and shows nothing. Pass an empty function to show boxes again.
void SetMessageBoxHook(std::function<void(const std::string& caption, const std::string& text)> hook);

} // namespace platform
