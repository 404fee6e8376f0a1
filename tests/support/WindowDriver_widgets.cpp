/*
 * Drives the platform dialogs from tests on top of Qt: it clicks their buttons, reads their
 * captions, and lists or ends the modal ones. One filter over the application's visible top-level
 * widgets serves the listing, the ending and the loop guard alike. The queued step and the guard
 * both rest on timers, so they take effect once an event loop runs.
 */
#include "tests/support/WindowDriver.h"

#include "platform/widgets/Application.h"
#include "tests/support/DialogProbe.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::vector<platform::Dialog*> ShownDialogs(bool modalOnly)
{
    std::vector<platform::Dialog*> open;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<platform::Dialog*>(top);
        if (dialog != nullptr && dialog->isVisible() && (dialog->isModal() || !modalOnly))
            open.push_back(dialog);
    }
    return open;
}

} // namespace

void ClickButton(platform::Dialog& dialog, int id)
{
    QWidget* button = dialog.Item(id);
    ASSERT_NE(button, nullptr) << id;
    ClickThroughItsWindow(button);
}

// The step runs when control is back in an event loop, so a test can queue it before a call that
// blocks in a modal loop.
void RunFromMessageLoop(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

std::vector<std::string> OpenModalWindows()
{
    std::vector<std::string> captions;
    for (const platform::Dialog* dialog : ShownDialogs(true))
        captions.push_back(platform::ToControlText(dialog->windowTitle()));
    return captions;
}

void EndModalWindows()
{
    for (platform::Dialog* dialog : ShownDialogs(true))
        dialog->EndDialog(platform::kCommandOk);
}

struct ModalLoopGuard::Timer {
    QTimer timer;
};

ModalLoopGuard::ModalLoopGuard(std::chrono::milliseconds timeout) : m_timer(std::make_unique<Timer>())
{
    m_timer->timer.setSingleShot(true);
    // The guard owns the timer, so destroying the guard before the timeout also drops this
    // callback and its captured `this`.
    QObject::connect(&m_timer->timer, &QTimer::timeout, [this] {
        m_fired = true;
        // Takes modeless dialogs too, unlike EndModalWindows.
        for (platform::Dialog* dialog : ShownDialogs(false))
            dialog->EndDialog(platform::kCommandCancel);
    });
    m_timer->timer.start(timeout);
}

ModalLoopGuard::~ModalLoopGuard() = default;

bool TakesNoInput(const platform::Dialog& dialog)
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != &dialog;
}

std::string Caption(const platform::Dialog& dialog) { return platform::ToControlText(dialog.windowTitle()); }
