// A dialog window built from a DialogTemplate, with its controls addressed by numeric ID:
// our stand-in for a Windows dialog and the MFC CDialog around it.
//
// Handlers use only the by-ID calls below, so they read like the window's behaviour and can be
// tested on the offscreen platform. All calls are for the window thread.
#pragma once

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QIcon;
class QMenu;

namespace platform {

inline constexpr int kCommandOk = 1;     // Enter with no push button focused; the "OK" button
inline constexpr int kCommandCancel = 2; // Esc; the caption's close button
inline constexpr int kCommandHelp = 0xE146; // F1

// System commands the window's own system menu offers besides the appended entries.
inline constexpr int kSysCommandMinimize = 0xF020;
inline constexpr int kSysCommandClose = 0xF060;

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~Dialog() override;

    // Runs the window modally: OnInitDialog before it is first shown, OnDestroy when it has closed.
    // While it runs, every other window of the program takes no input (its owner included).
    // Returns the result passed to EndDialog.
    int DoModal();
    // Runs OnInitDialog (once), shows the window and gives the first control in tab order the
    // focus, without a modal loop. DoModal starts with it; tests drive a window this way.
    void Create();
    // Ends the modal loop with `result` (OK, Esc, the close button all come here).
    void EndDialog(int result);
    // Hides the window and runs OnDestroy, once; later calls do nothing. Derived classes call it
    // from their destructor too, so a window never shown is also destroyed in order.
    void DestroyWindow();
    bool IsDestroyed() const { return m_destroyed; }

    const DialogUnits& Units() const;

    // --- controls by ID ---------------------------------------------------------------------
    QWidget* Item(int id) const; // nullptr for an unknown ID
    QString ItemText(int id) const;
    // The text cut to `capacity` - 1 characters, one Latin-1 byte each (any other character is
    // '?'), as read into a fixed buffer.
    std::string ItemText(int id, int capacity) const;
    void SetItemText(int id, const QString& text);
    void EnableItem(int id, bool enabled);
    bool IsItemEnabled(int id) const;

    // Combo boxes. The index is that of the entry the edit text selects, -1 when it selects none.
    void ComboResetContent(int id);
    void ComboInsertString(int id, int index, const QString& text); // index -1 appends
    void ComboSetCurSel(int id, int index);
    int ComboGetCurSel(int id) const;
    int ComboCount(int id) const;
    QString ComboText(int id, int index) const;

    // List boxes (the traffic log).
    int ListCount(int id) const;
    QString ListText(int id, int index) const;
    void ListInsertString(int id, int index, const QString& text); // index -1 appends
    void ListDeleteString(int id, int index);
    void ListResetContent(int id);

    // --- window timers by ID ----------------------------------------------------------------
    // Like Windows: periods below 10 ms run at 10 ms, periods above 2^31 - 1 ms at 2^31 - 1.
    // Setting a running timer again restarts it with the new period. OnTimer(id) on each tick.
    void SetTimer(int id, uint32_t periodMs);
    void KillTimer(int id);
    bool IsTimerActive(int id) const;
    int TimerPeriod(int id) const; // the period in use, 0 when the timer is not running

    // --- message box: modal, caption = the program's name, OK only, no icon -----------------
    void MessageBox(const QString& text);

    // --- system menu --------------------------------------------------------------------------
    // Entries appended to the window's system menu. On Linux the window manager owns the title
    // bar's menu, so these show as the context menu of the window's background. An empty text
    // appends a separator. Choosing an entry calls OnSysCommand with its command.
    void AppendSystemMenuItem(int command, const QString& text);
    QMenu* SystemMenu() const;
    void SysCommand(int command) { OnSysCommand(command); }
    // A command as if its push button had been clicked (or its key pressed), enabled or not.
    void Command(int id) { OnCommand(id); }

    void SetIcon(const QIcon& icon);

    // Tests observe modal windows instead of blocking on them: while a hook is set, DoModal creates
    // the window, calls the hook with it instead of running a modal loop, then destroys it.
    static void SetModalLoopHook(std::function<void(Dialog&)> hook);

protected:
    virtual void OnInitDialog() {}
    // Push button clicks and the dialog keys by ID. The default ends the window on OK and Cancel;
    // derived windows pass the IDs they do not handle on to it.
    virtual void OnCommand(int id);
    // The default minimises on kSysCommandMinimize and closes on kSysCommandClose.
    virtual void OnSysCommand(int command);
    virtual void OnTimer(int /*id*/) {}
    virtual void OnDestroy() {}

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The widgets by ID, the timers by ID, the system menu.
    struct Private;
    std::unique_ptr<Private> d;
    bool m_initialised = false;
    bool m_destroyed = false;
};

// The program file's name without its extension: the caption of every message box.
QString ApplicationName();

// Tests observe message boxes instead of blocking on them: while a hook is set, MessageBox calls it
// with (caption, text) and shows nothing. Pass an empty function to show boxes again.
void SetMessageBoxHook(std::function<void(const QString& caption, const QString& text)> hook);

} // namespace platform
