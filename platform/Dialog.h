// A dialog window built from a DialogTemplate, with its controls addressed by numeric ID:
// our stand-in for a Windows dialog and the MFC CDialog around it.
//
// Handlers use only the by-ID calls below, so they read like the window's behaviour and can be
// tested on the offscreen platform. All calls are for the window thread.
#pragma once

#include "platform/DialogTemplate.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QIcon;

namespace platform {

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~Dialog() override;

    // Runs the window modally: OnInitDialog before it is first shown, OnDestroy when it has closed.
    int DoModal();
    // Ends the modal loop with `result` (OK, Esc, the close button all come here).
    void EndDialog(int result);
    // Hides the window and runs OnDestroy, once; later calls do nothing. Derived classes call it
    // from their destructor too, so a window never shown is also destroyed in order.
    void DestroyWindow();
    bool IsDestroyed() const { return m_destroyed; }

    // --- controls by ID ---------------------------------------------------------------------
    QWidget* Item(int id) const; // nullptr for an unknown ID
    QString ItemText(int id) const;
    // The text cut to `capacity` - 1 bytes (Latin-1), as read into a fixed buffer.
    std::string ItemText(int id, int capacity) const;
    void SetItemText(int id, const QString& text);
    void EnableItem(int id, bool enabled);
    bool IsItemEnabled(int id) const;

    // Combo boxes. The index is that of the entry the edit text selects, -1 when it selects none.
    void ComboResetContent(int id);
    void ComboInsertString(int id, int index, const QString& text);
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

    // --- message box: modal, caption = the program's name, OK only, no icon -----------------
    void MessageBox(const QString& text);

    // --- system menu --------------------------------------------------------------------------
    // Entries appended to the window's system menu (on Linux shown as the window background's
    // context menu). An empty text appends a separator. Choosing an entry calls OnSysCommand.
    void AppendSystemMenuItem(int command, const QString& text);
    void SysCommand(int command) { OnSysCommand(command); }

    void SetIcon(const QIcon& icon);

protected:
    virtual void OnInitDialog() {}
    virtual void OnCommand(int /*id*/) {}      // push button clicks by ID
    virtual void OnSysCommand(int /*command*/) {}
    virtual void OnTimer(int /*id*/) {}
    virtual void OnDestroy() {}

private:
    // Implementation detail: the widgets by ID, the timers by ID, the system-menu entries.
    struct Private;
    Private* d;
    bool m_destroyed = false;
};

// The program file's name without its extension: the caption of every message box.
QString ApplicationName();

// Tests observe message boxes instead of blocking on them: while a hook is set, MessageBox calls it
// with (caption, text) and shows nothing. Pass an empty function to show boxes again.
void SetMessageBoxHook(std::function<void(const QString& caption, const QString& text)> hook);

} // namespace platform
