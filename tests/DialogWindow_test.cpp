// The Qt back end's dialog beyond the contract both back ends keep (tests/dialog/Dialog_test.cpp):
// controls at their template rectangles, typed text outside Latin-1, how a window ended outside a
// modal loop keeps its result, Qt's modality, the system menu as the background's context menu, and
// what a flood of changes costs in paints.
#include "platform/widgets/DialogWindow.h"

#include "tests/support/DialogProbe.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/RecordingDialog.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QThread>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace test_window;

class WidgetsDialogTest : public ::testing::Test {
protected:
    WidgetsDialogTest() { dialog.Create(); }

    QLineEdit* ComboEdit() { return qobject_cast<QComboBox*>(WidgetsOf(dialog).Item(kCombo))->lineEdit(); }

    // The log's last line while it shows its end, else nothing.
    std::string ShownLastLine()
    {
        const QScrollBar* bar = qobject_cast<QAbstractScrollArea*>(WidgetsOf(dialog).Item(kList))->verticalScrollBar();
        const int count = dialog.ListCount(kList);
        return bar->value() == bar->maximum() && count > 0 ? dialog.ListText(kList, count - 1) : std::string();
    }

    RecordingDialog dialog;
};

TEST_F(WidgetsDialogTest, ControlsSitAtTheirTemplateRectsInDialogUnits)
{
    const platform::DialogUnits& units = WidgetsOf(dialog).Units();
    EXPECT_EQ(WidgetsOf(dialog).size(), QSize(units.X(200), units.Y(120)));
    EXPECT_EQ(WidgetsOf(dialog).minimumSize(), WidgetsOf(dialog).maximumSize()); // no resizing
    EXPECT_EQ(WidgetsOf(dialog).windowTitle(), "Test window");
    EXPECT_EQ(WidgetsOf(dialog).Item(kButton)->geometry(), units.ToPixels(10, 10, 40, 14));
    EXPECT_EQ(WidgetsOf(dialog).Item(kEdit)->geometry(), units.ToPixels(10, 30, 60, 14));
    EXPECT_EQ(WidgetsOf(dialog).Item(kList)->geometry(), units.ToPixels(10, 60, 120, 40)); // exact height
    EXPECT_EQ(StaticGeometry(dialog, "Label"), units.ToPixels(60, 12, 30, 8));
    EXPECT_EQ(StaticGeometry(dialog, "Frame"), units.ToPixels(5, 50, 190, 60));
    // A combo's template height includes its list: the field is shorter, at the same place.
    const QRect combo = WidgetsOf(dialog).Item(kCombo)->geometry();
    EXPECT_EQ(combo.topLeft(), units.ToPixels(80, 30, 60, 80).topLeft());
    EXPECT_EQ(combo.width(), units.X(60));
    EXPECT_LT(combo.height(), units.Y(80));
    EXPECT_EQ(WidgetsOf(dialog).Item(999), nullptr);
    EXPECT_EQ(dialog.ItemText(999), "");
}

// Typed, an edit takes any character; read by ID, each is one byte.
TEST_F(WidgetsDialogTest, TypedTextIsCutToTheBufferCapacityLessOneByteACharacter)
{
    struct Case {
        QString text;
        int capacity;
        std::string expected;
    };
    const Case cases[] = {
        {QString::fromLatin1("\xE9\xE9\xE9"), 3, "\xE9\xE9"}, // one byte per Latin-1 character
        // one '?' per other character, inside the Basic Multilingual Plane or beyond it
        {QString::fromUtf8("2\u4E2D"), 16, "2?"},
        {QString::fromUtf8("2\U0001F600"), 16, "2?"},
        {QString::fromUtf8("\U0001F600\U0001F600\U0001F600"), 3, "??"},
        {QString::fromUtf8("A\U0001F600B"), 3, "A?"},
        {QString::fromUtf8("\U0001F600A\U0001F600"), 64, "?A?"},
    };
    for (const Case& c : cases) {
        qobject_cast<QLineEdit*>(WidgetsOf(dialog).Item(kEdit))->setText(c.text); // typed: any character
        EXPECT_EQ(dialog.ItemText(kEdit, c.capacity), c.expected) << c.text.toStdString() << " / " << c.capacity;
    }
}

// --- how a window ends ------------------------------------------------------------------------

// A window ended outside a modal loop is hidden, with the command that ended it as its result.
TEST_F(WidgetsDialogTest, TheCommandThatEndsTheWindowIsItsResult)
{
    struct Case {
        const char* way;
        std::function<void()> end;
        int result;
    };
    const Case cases[] = {
        {"Esc", [&] { QTest::keyClick(WidgetsOf(dialog).Item(kEdit), Qt::Key_Escape); }, platform::kCommandCancel},
        {"Enter in an edit", [&] { QTest::keyClick(WidgetsOf(dialog).Item(kEdit), Qt::Key_Return); }, platform::kCommandOk},
        {"Enter in a combo box", [&] { QTest::keyClick(ComboEdit(), Qt::Key_Return); }, platform::kCommandOk},
        {"the caption's close button", [&] { WidgetsOf(dialog).close(); }, platform::kCommandCancel},
        {"the system menu's Close", [&] { dialog.SysCommand(platform::kSysCommandClose); }, platform::kCommandCancel},
    };
    for (const Case& c : cases) {
        dialog.Create();
        dialog.commands.clear();
        c.end();
        EXPECT_FALSE(WidgetsOf(dialog).isVisible()) << c.way;
        EXPECT_EQ(WidgetsOf(dialog).result(), c.result) << c.way;
        EXPECT_EQ(dialog.commands, std::vector<int>{c.result}) << c.way;
    }
    EXPECT_FALSE(dialog.IsDestroyed());
    EXPECT_EQ(dialog.ComboCount(kCombo), 2); // Enter in the combo box inserted nothing
}

// --- modal run --------------------------------------------------------------------------------

// A click and F1 on the owner while a modal window runs reach nobody; once it has closed they do.
TEST(WidgetsDialogModal, AModalWindowBlocksItsOwnerWhileItRuns)
{
    RecordingDialog owner;
    owner.Create();
    RecordingDialog box(&owner);
    QWindow* modalWhileRunning = nullptr;
    std::vector<int> ownerCommandsWhileRunning{-1};
    bool timedOut = false;
    QTimer::singleShot(0, &WidgetsOf(box), [&] {
        modalWhileRunning = QGuiApplication::modalWindow();
        ClickThroughItsWindow(WidgetsOf(owner).Item(kButton));
        QTest::keyClick(WidgetsOf(owner).windowHandle(), Qt::Key_F1);
        ownerCommandsWhileRunning = owner.commands;
        box.EndDialog(platform::kCommandOk);
    });
    QTimer::singleShot(10000, &WidgetsOf(box), [&] {
        timedOut = true;
        box.EndDialog(-1);
    });
    EXPECT_EQ(box.DoModal(), platform::kCommandOk);
    EXPECT_FALSE(timedOut);
    EXPECT_NE(modalWhileRunning, nullptr);
    EXPECT_EQ(modalWhileRunning, WidgetsOf(box).windowHandle());
    EXPECT_EQ(ownerCommandsWhileRunning, std::vector<int>{});
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);

    ClickThroughItsWindow(WidgetsOf(owner).Item(kButton));
    QTest::keyClick(WidgetsOf(owner).windowHandle(), Qt::Key_F1);
    EXPECT_EQ(owner.commands, (std::vector<int>{kButton, platform::kCommandHelp}));
}

// A window shown before its modal run becomes modal too.
TEST(WidgetsDialogModal, AWindowAlreadyShownIsModalInItsModalRun)
{
    RecordingDialog owner;
    owner.Create();
    RecordingDialog box(&owner);
    box.Create();
    QWindow* modalWhileRunning = nullptr;
    QTimer::singleShot(0, &WidgetsOf(box), [&] {
        modalWhileRunning = QGuiApplication::modalWindow();
        box.EndDialog(platform::kCommandOk);
    });
    EXPECT_EQ(box.DoModal(), platform::kCommandOk);
    EXPECT_NE(modalWhileRunning, nullptr);
    EXPECT_EQ(modalWhileRunning, WidgetsOf(box).windowHandle());
    EXPECT_EQ(box.initCalls, 1);
}

TEST(WidgetsDialogModal, AMessageBoxBlocksItsOwnerUntilOk)
{
    RecordingDialog owner;
    owner.Create();
    QWindow* modalWhileShown = nullptr;
    QWindow* boxWindow = nullptr;
    QString boxText;
    std::vector<int> ownerCommandsWhileShown{-1};
    QTimer::singleShot(0, &WidgetsOf(owner), [&] {
        modalWhileShown = QGuiApplication::modalWindow();
        ClickThroughItsWindow(WidgetsOf(owner).Item(kButton));
        ownerCommandsWhileShown = owner.commands;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxWindow = box->windowHandle();
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    QTimer::singleShot(10000, &WidgetsOf(owner), [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    owner.MessageBox("Something failed!!!");
    EXPECT_EQ(boxText, "Something failed!!!");
    EXPECT_NE(modalWhileShown, nullptr);
    EXPECT_EQ(modalWhileShown, boxWindow);
    EXPECT_EQ(ownerCommandsWhileShown, std::vector<int>{});
    ClickThroughItsWindow(WidgetsOf(owner).Item(kButton));
    EXPECT_EQ(owner.commands, std::vector<int>{kButton});
}

// --- system menu ------------------------------------------------------------------------------

TEST_F(WidgetsDialogTest, SystemMenuEntriesSendTheirCommands)
{
    dialog.AppendSystemMenuItem(0x10, {});
    dialog.AppendSystemMenuItem(0x10, "&About...");
    const QList<QAction*> actions = WidgetsOf(dialog).SystemMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About...");
    actions.back()->trigger();
    EXPECT_EQ(dialog.sysCommands, std::vector<int>{0x10});
    EXPECT_TRUE(WidgetsOf(dialog).isVisible());
}

TEST_F(WidgetsDialogTest, TheWindowBackgroundsContextMenuIsTheSystemMenu)
{
    QWidget* shown = nullptr;
    QTimer::singleShot(0, &WidgetsOf(dialog), [&] {
        shown = QApplication::activePopupWidget();
        if (shown)
            shown->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), WidgetsOf(dialog).mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&WidgetsOf(dialog), &event);
    EXPECT_EQ(shown, WidgetsOf(dialog).SystemMenu());
}

// A text still held when the window goes is written to its control, which Qt keeps and the
// program reads after the window (the status line's "Close.").
TEST_F(WidgetsDialogTest, ATextHeldWhenTheWindowGoesIsWrittenToItsControl)
{
    dialog.SetItemText(kReadOnly, "42");
    ASSERT_NE(ShownText(dialog, kReadOnly), "42"); // held
    dialog.DestroyWindow();
    EXPECT_EQ(ShownText(dialog, kReadOnly), "42");
    EXPECT_EQ(dialog.ItemText(kReadOnly), "42");
}

// --- what a flood of changes costs ---------------------------------------------------------------

// Counts a widget's paints and what the dialog said it holds at the last one.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, std::function<std::string()> shown) : m_shown(std::move(shown))
    {
        widget->installEventFilter(this);
    }
    int paints = 0;
    std::string lastPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastPainted = m_shown();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<std::string()> m_shown;
};

// A change about every millisecond, the window handling its events after each: the log and a
// field are painted at most once a stream's frame however slow the machine, and their last state
// is painted.
TEST_F(WidgetsDialogTest, AFloodOfChangesCostsAtMostOnePaintAStreamFrameAndTheLastOneIsPainted)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&WidgetsOf(dialog)));
    QTest::qWait(100); // the first paints settle
    auto* list = qobject_cast<QAbstractScrollArea*>(WidgetsOf(dialog).Item(kList));
    ASSERT_NE(list, nullptr);
    PaintCounter listPaints(list->viewport(), [&] { return ShownLastLine(); });
    PaintCounter fieldPaints(WidgetsOf(dialog).Item(kReadOnly), [&] { return ShownText(dialog, kReadOnly); });

    int changes = 0;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 300) {
        ++changes;
        dialog.ListInsertString(kList, -1, "line " + std::to_string(changes));
        dialog.SetItemText(kReadOnly, std::to_string(changes));
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    // The first frame is a short one: the flood began after a quiet spell.
    const qint64 frames = running.elapsed() / platform::Dialog::kStreamFrame.count() + 2;
    EXPECT_GT(listPaints.paints, 0);
    EXPECT_LE(listPaints.paints, frames) << changes << " changes";
    EXPECT_GT(fieldPaints.paints, 0);
    EXPECT_LE(fieldPaints.paints, frames) << changes << " changes";
    const std::string last = std::to_string(changes);
    EXPECT_TRUE(ProcessEventsUntil([&] { return fieldPaints.lastPainted == last; }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return listPaints.lastPainted == "line " + last; }));
}

// What a command changes is painted as the command returns, with what was held before it: a flood
// of changes never leaves the toolkit's own paint its turn (on Windows WM_PAINT waits while any
// posted message does), so a click would otherwise be painted only at the end of a later frame.
TEST_F(WidgetsDialogTest, WhatACommandChangesIsPaintedAsItReturns)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&WidgetsOf(dialog)));
    QTest::qWait(100); // the first paints settle
    PaintCounter fieldPaints(WidgetsOf(dialog).Item(kReadOnly), [&] { return ShownText(dialog, kReadOnly); });
    PaintCounter editPaints(WidgetsOf(dialog).Item(kEdit), [&] { return ShownText(dialog, kEdit); });
    dialog.onCommand = [&](int id) {
        if (id == kButton)
            dialog.SetItemText(kReadOnly, "clicked");
    };
    dialog.SetItemText(kEdit, "held"); // starts a frame
    dialog.Command(kButton);           // no event processing before or after, as in a flood
    EXPECT_EQ(fieldPaints.lastPainted, "clicked");
    EXPECT_EQ(editPaints.lastPainted, "held");
}

} // namespace
