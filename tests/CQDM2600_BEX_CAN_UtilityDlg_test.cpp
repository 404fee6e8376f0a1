// The main window on the Qt back end, where the shared tests (tests/mainwindow/) cannot look:
// control and label geometry, read-only fields, tab order and focus, the system menu, the icon,
// and the keys F1 and Esc.
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include "res/resource.h"
#include "tests/support/DialogProbe.h"
#include "tests/support/MainWindowTest.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Places and widths are compared for each control in the table, heights only for those that are
// not combos.
TEST_F(MainWindowTest, EveryControlSitsAtItsRect)
{
    CreateWindow();
    struct Placed {
        int id;
        QRect rect; // dialog units; a combo's height includes its list
    };
    const Placed placed[] = {
        {1000, {7, 9, 46, 150}},    {1001, {59, 7, 37, 18}},    {1002, {101, 7, 37, 18}},   {1003, {52, 33, 58, 150}},
        {1004, {115, 30, 36, 19}},  {1005, {219, 30, 58, 19}},  {1006, {282, 30, 75, 19}},  {1007, {362, 30, 76, 19}},
        {1008, {40, 67, 25, 150}},  {1009, {222, 67, 33, 50}},  {1010, {276, 67, 50, 50}},  {1011, {368, 67, 39, 50}},
        {1012, {82, 67, 41, 14}},   {1014, {158, 67, 41, 14}},  {1016, {412, 59, 28, 28}},  {1017, {23, 107, 46, 14}},
        {1018, {101, 107, 90, 50}}, {1019, {221, 107, 41, 50}}, {1020, {28, 126, 22, 150}}, {1021, {122, 126, 15, 14}},
        {1022, {142, 126, 15, 14}}, {1023, {162, 126, 15, 14}}, {1024, {182, 126, 15, 14}}, {1025, {202, 126, 15, 14}},
        {1026, {222, 126, 15, 14}}, {1027, {242, 126, 15, 14}}, {1028, {262, 126, 15, 14}}, {1029, {281, 105, 35, 35}},
        {1030, {336, 115, 34, 14}}, {1031, {390, 106, 46, 32}}, {1032, {7, 262, 368, 14}},  {1033, {7, 149, 368, 109}},
        {1013, {380, 164, 63, 14}}, {1015, {380, 196, 63, 14}}, {1034, {380, 228, 63, 14}}, {1035, {385, 248, 53, 28}},
        {1036, {219, 8, 20, 14}},
    };
    const platform::DialogUnits& units = WidgetsOf(*window).Units();
    EXPECT_EQ(WidgetsOf(*window).size(), QSize(units.X(450), units.Y(282)));
    EXPECT_EQ(WidgetsOf(*window).windowTitle(), "QDM2600_BEX_CAN_Utility");
    EXPECT_TRUE(WidgetsOf(*window).windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(WidgetsOf(*window).windowFlags() & Qt::WindowMaximizeButtonHint);
    for (const Placed& p : placed) {
        const QRect expected = units.ToPixels(p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height());
        const QRect actual = WidgetsOf(*window).Item(p.id)->geometry();
        // A combo is recognised by having entries. The table gives 1000 a height of 150 with its
        // list, which is not the height of the closed widget, so that comparison is skipped.
        const bool combo = window->ComboCount(p.id) > 0;
        EXPECT_EQ(actual.topLeft(), expected.topLeft()) << p.id;
        EXPECT_EQ(actual.width(), expected.width()) << p.id;
        if (!combo) {
            EXPECT_EQ(actual.height(), expected.height()) << p.id;
        }
    }
}

// Labels have no ID in this table; the text is what each one is looked up by, so it must match
// exactly, including the space at the end of "CAN Speed ".
TEST_F(MainWindowTest, EveryLabelAndFrameSitsAtItsRectWithItsText)
{
    CreateWindow();
    const std::pair<QString, QRect> statics[] = {
        {"CAN Speed ", {11, 35, 39, 8}},          {"Number", {11, 69, 26, 8}},        {"Mask ID", {128, 69, 26, 8}},
        {"Activation", {331, 69, 33, 8}},         {"DLC", {12, 128, 14, 8}},          {"Data (0x00 ~ 0xFF)", {55, 128, 65, 8}},
        {"ms", {376, 118, 10, 8}},                {"Total Send :", {380, 152, 40, 8}}, {"Total Send (Error) :", {380, 184, 63, 8}},
        {"Total Receive :", {380, 216, 49, 8}},   {"Firmware ver :", {168, 10, 48, 8}}, {"Filter", {7, 51, 436, 40}},
        {"Message", {7, 95, 313, 49}},            {"Auto Send Message", {325, 95, 118, 49}},
    };
    const platform::DialogUnits& units = WidgetsOf(*window).Units();
    for (const auto& [text, rect] : statics)
        EXPECT_EQ(StaticGeometry(*window, text), units.ToPixels(rect.x(), rect.y(), rect.width(), rect.height()))
            << text.toStdString();
}

TEST_F(MainWindowTest, TheFirmwareFieldIsReadOnlyAndTheIdFieldEditable)
{
    CreateWindow();
    EXPECT_TRUE(qobject_cast<QLineEdit*>(WidgetsOf(*window).Item(1036))->isReadOnly());
    EXPECT_FALSE(qobject_cast<QLineEdit*>(WidgetsOf(*window).Item(1017))->isReadOnly());
}

TEST_F(MainWindowTest, TabOrderIsTheTablesAndTheChannelComboHasTheFocus)
{
    CreateWindow();
    EXPECT_EQ(TabOrderIds(*window, kTabOrder), kTabOrder);
    EXPECT_EQ(ControlIdOf(*window, WidgetsOf(*window).focusWidget(), kTabOrder), 1000);
}

TEST_F(MainWindowTest, SystemMenuEndsWithASeparatorAndTheAboutEntry)
{
    CreateWindow();
    const QList<QAction*> actions = WidgetsOf(*window).SystemMenu()->actions();
    // The entries are found by counting from the end, so at least two must exist before they are
    // indexed. More may come before them.
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About QDM2600_BEX_CAN_Utility...");
    actions.back()->trigger();
    EXPECT_EQ(modalWindows, Lines{"About QDM2600_BEX_CAN_Utility"});
}

TEST_F(MainWindowTest, F1ShowsTheAboutBox)
{
    CreateWindow();
    // The key goes to the control that has the focus, as a typed key would, so the test also
    // covers its way from there to the window.
    QTest::keyClick(WidgetsOf(*window).focusWidget(), Qt::Key_F1);
    EXPECT_EQ(modalWindows, Lines{"About QDM2600_BEX_CAN_Utility"});
    EXPECT_TRUE(WidgetsOf(*window).isVisible());
}

// With the About box open, F1 on the main window opens no second box (the shared tests check
// that a click there does nothing).
TEST_F(MainWindowTest, F1OnTheMainWindowOpensNoSecondAboutBoxWhileOneIsOpen)
{
    platform::Dialog::SetModalLoopHook({}); // a real modal loop
    CreateWindow();
    // Starts at 0, so the test also fails if the counting step never runs.
    std::size_t boxesAfterF1 = 0;
    // Queued before the blocking command below, this runs inside the About box's modal loop. It
    // queues the count first and presses F1 second, because a second box would hold up the key
    // press until it was closed. The count is then 1 from the first box's loop, or 2 from the
    // second's.
    RunFromMessageLoop([&] {
        RunFromMessageLoop([&] {
            // After F1: counts the boxes, then ends them all, so that the test goes on whatever
            // F1 did (a second box would have run this inside its own modal loop).
            boxesAfterF1 = OpenModalWindows().size();
            EndModalWindows();
        });
        // Sent to the QWindow, the key takes Qt's own input path, where a modal box blocks the
        // windows behind it. Sent straight to the widget it would go round that block.
        QTest::keyClick(WidgetsOf(*window).windowHandle(), Qt::Key_F1);
    });
    // Must exist before the command, which does not return until the box has closed.
    const ModalLoopGuard guard;
    window->Command(platform::kCommandHelp);
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(boxesAfterF1, 1u);
    EXPECT_TRUE(OpenModalWindows().empty());
}

TEST_F(MainWindowTest, WindowIconIsTheApplicationIcon)
{
    CreateWindow();
    EXPECT_FALSE(WidgetsOf(*window).windowIcon().isNull());
    // An icon that is not null can still yield an empty pixmap, so both sizes are drawn.
    EXPECT_FALSE(WidgetsOf(*window).windowIcon().pixmap(16, 16).isNull());
    EXPECT_FALSE(WidgetsOf(*window).windowIcon().pixmap(32, 32).isNull());
}

// --- closing --------------------------------------------------------------------------------------

TEST_F(MainWindowTest, EscEndsTheWindowAndItsDestructionRunsTheCloseSequenceOnce)
{
    platform::Dialog::SetModalLoopHook({}); // a real modal loop
    bool timedOut = false;
    // Made by hand instead of through CreateWindow(), since DoModal() below opens the window
    // itself.
    window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(fake.Api());
    KeepWorkers(*window, workers);
    // A zero timer waits for the event loop, so the key is pressed once DoModal() is running. The
    // focus widget is looked up only then.
    QTimer::singleShot(0, &WidgetsOf(*window), [&] { QTest::keyClick(WidgetsOf(*window).focusWidget(), Qt::Key_Escape); });
    // Without this a lost Esc would hang the test. After 10 seconds the window is ended with -1,
    // which differs from the expected result. The timer is tied to the window's widget, so it goes
    // with it and cannot touch a deleted window.
    QTimer::singleShot(10000, &WidgetsOf(*window), [&] {
        timedOut = true;
        window->EndDialog(-1);
    });
    EXPECT_EQ(window->DoModal(), platform::kCommandCancel);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(window->IsDestroyed());
    EXPECT_FALSE(WidgetsOf(*window).isVisible());
    // The close sequence has already run by the time DoModal() returns, while the window object
    // still exists and its status line can be read.
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(window->ItemText(IDC_EDIT_STATUS), "Close.");
    window.reset();
    // Deleting the object must not disconnect again, so the count stays at 1.
    EXPECT_EQ(fake.disconnectCalls, 1);
}

} // namespace
