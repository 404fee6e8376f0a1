// The Qt widgets peer of platform::Dialog (DialogPeer's functions in DialogWindow.cpp): a QDialog
// made from the template, its controls by ID, the window's system menu as its background's context
// menu, and Qt's modality.
#pragma once

#include "platform/DialogPeer.h"
#include "platform/widgets/DialogUnits.h"

#include <QDialog>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

class QMenu;
class QPushButton;

namespace platform {

class Dialog;

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(const DialogTemplate& dialogTemplate, DialogWindow* owner, DialogPeer::Events& events);
    ~DialogWindow() override;

    // The window of `dialog`, for Qt's own code and the tests.
    static DialogWindow& Of(const Dialog& dialog);

    const DialogUnits& Units() const { return m_units; }
    QWidget* Item(int id) const; // nullptr for an unknown ID
    QMenu* SystemMenu() const { return m_systemMenu; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class DialogPeer; // the peer's functions are this window's
    template <typename Widget>
    Widget* As(int id) const;
    void AddSystemMenuEntry(int command, const QString& text); // an empty text: a separator

    DialogPeer::Events& m_events;
    DialogUnits m_units{};
    std::map<int, QWidget*> m_items;
    std::vector<QWidget*> m_tabOrder; // the controls that take the focus, in template order
    QPushButton* m_defaultButton = nullptr;
    std::map<int, QTimer*> m_timers;
    QTimer m_frame; // the frame held changes wait for
    QMenu* m_systemMenu = nullptr;
};

} // namespace platform
