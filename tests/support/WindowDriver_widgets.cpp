/*
 * Plays the user for the window tests on the Qt back end, by sending Qt key events and reading
 * widget state. Each call reaches the dialog's real widgets through WidgetsOf, while the modal
 * helpers and the guard find open dialogs among the application's top-level widgets. Text crosses
 * between Qt and the tests through ToControlText and FromControlText. Nothing here runs the event
 * loop, so queued steps and the guard's timeout wait until a loop runs, a nested modal one
 * included.
 */
#include "tests/support/WindowDriver.h"

#include "platform/widgets/Application.h"
#include "tests/support/DialogProbe.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Collects the visible dialogs into a list of its own first, since callers end them while looping
// over it. The pointers are not owned.
std::vector<platform::DialogWindow*> ShownDialogs(bool modalOnly)
{
    std::vector<platform::DialogWindow*> open;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<platform::DialogWindow*>(top);
        if (dialog != nullptr && dialog->isVisible() && (dialog->isModal() || !modalOnly))
            open.push_back(dialog);
    }
    return open;
}

} // namespace

void ClickButton(platform::Dialog& dialog, int id)
{
    QWidget* button = WidgetsOf(dialog).Item(id);
    // A fatal assertion leaves only this helper; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(button, nullptr) << id;
    ClickThroughItsWindow(button);
}

namespace {

// The widget that takes a control's keys: a combo box's edit field, else the control itself.
QWidget* KeyTarget(platform::Dialog& dialog, int id)
{
    QWidget* control = WidgetsOf(dialog).Item(id);
    // A combo box without an editable field has no line edit and takes the keys itself.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->lineEdit() != nullptr)
        return combo->lineEdit();
    return control;
}

} // namespace

void TypeText(platform::Dialog& dialog, int id, const std::string& text)
{
    QWidget* target = KeyTarget(dialog, id);
    ASSERT_NE(target, nullptr) << id;
    // Moves the cursor to the end and drops any selection, so typing "7" into "50" gives "507"
    // instead of replacing selected text.
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->end(false);
    QTest::keyClicks(target, platform::FromControlText(text));
}

void PressKey(platform::Dialog& dialog, int id, DialogKey key)
{
    QWidget* target = KeyTarget(dialog, id);
    ASSERT_NE(target, nullptr) << id;
    target->setFocus();
    switch (key) {
    case DialogKey::Escape: QTest::keyClick(target, Qt::Key_Escape); break;
    case DialogKey::Enter: QTest::keyClick(target, Qt::Key_Return); break;
    case DialogKey::F1: QTest::keyClick(target, Qt::Key_F1); break;
    }
}

void ClickCloseButton(platform::Dialog& dialog) { WidgetsOf(dialog).close(); }

int FocusedId(const platform::Dialog& dialog, const std::vector<int>& ids)
{
    return ControlIdOf(dialog, WidgetsOf(dialog).focusWidget(), ids);
}

std::string ShownText(const platform::Dialog& dialog, int id)
{
    // Only a line edit is read directly; any other control, a combo box included, answers with the
    // Dialog's own text.
    const auto* edit = qobject_cast<const QLineEdit*>(WidgetsOf(dialog).Item(id));
    return edit != nullptr ? platform::ToControlText(edit->text()) : dialog.ItemText(id);
}

int TopLine(const platform::Dialog& dialog, int id)
{
    const auto* list = qobject_cast<const QAbstractScrollArea*>(WidgetsOf(dialog).Item(id));
    return list != nullptr ? list->verticalScrollBar()->value() : -1;
}

bool IsShown(const platform::Dialog& dialog) { return WidgetsOf(dialog).isVisible(); }

void RunFromMessageLoop(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

std::vector<std::string> OpenModalWindows()
{
    std::vector<std::string> captions;
    for (const platform::DialogWindow* dialog : ShownDialogs(true))
        captions.push_back(platform::ToControlText(dialog->windowTitle()));
    return captions;
}

void EndModalWindows()
{
    for (platform::DialogWindow* dialog : ShownDialogs(true))
        dialog->done(platform::kCommandOk);
}

struct ModalLoopGuard::Timer {
    QTimer timer;
};

ModalLoopGuard::ModalLoopGuard(std::chrono::milliseconds timeout) : m_timer(std::make_unique<Timer>())
{
    m_timer->timer.setSingleShot(true);
    // The timer belongs to the guard, so destroying the guard stops it and the captured `this`
    // cannot dangle. It fires once: windows opened afterwards are not ended.
    QObject::connect(&m_timer->timer, &QTimer::timeout, [this] {
        m_fired = true;
        for (platform::DialogWindow* dialog : ShownDialogs(false))
            dialog->done(platform::kCommandCancel);
    });
    m_timer->timer.start(timeout);
}

// Defaulted here because unique_ptr needs the complete Timer to delete it.
ModalLoopGuard::~ModalLoopGuard() = default;

bool TakesNoInput(const platform::Dialog& dialog)
{
    const QWidget* modal = QApplication::activeModalWidget();
    // The active modal window itself still takes input, so it is excluded.
    return modal != nullptr && modal != &WidgetsOf(dialog);
}

std::string Caption(const platform::Dialog& dialog) { return platform::ToControlText(WidgetsOf(dialog).windowTitle()); }
