// The dialog layer: controls by ID, combo selection, edit capacity, timers, message box, dialog
// keys, the modal run (blocking its owner) and its one destruction, tab order and the system menu.
#include "platform/widgets/Dialog.h"

#include "tests/support/DialogProbe.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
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

#include <vector>

using platform::ControlKind;

namespace {

// The template gives these IDs to its controls, and the tests use them to address a control. They
// need to stay distinct from each other and from the platform's command IDs, since a button click
// is recorded in the same list as OK, cancel and help.
constexpr int kButton = 500;
constexpr int kEdit = 501;
constexpr int kCombo = 502;
constexpr int kList = 503;
constexpr int kReadOnly = 504;
// The order matters: it repeats the template's order, and the tab order test compares against it
// directly.
const std::vector<int> kAllIds{kButton, kEdit, kCombo, kList, kReadOnly};

// One template serves every dialog in these tests. It is a function-local static, so it is built
// on the first call and the returned reference stays valid for the rest of the run. Positions and
// sizes are in dialog units, and the label and the frame have no ID, so tests have to find them by
// their text.
const platform::DialogTemplate& TestTemplate()
{
    static const platform::DialogTemplate dialogTemplate{
        900, "Test window", 200, 120, "MS Shell Dlg", 8, /*minimizeBox*/ true, /*ownTaskbarButton*/ true,
        {
            {kButton, ControlKind::PushButton, "Go", 10, 10, 40, 14},
            {platform::kNoId, ControlKind::Label, "Label", 60, 12, 30, 8},
            {kEdit, ControlKind::Edit, "start", 10, 30, 60, 14},
            {kCombo, ControlKind::ComboBox, "", 80, 30, 60, 80},
            {platform::kNoId, ControlKind::GroupBox, "Frame", 5, 50, 190, 60},
            {kList, ControlKind::ListBox, "", 10, 60, 120, 40},
            {kReadOnly, ControlKind::ReadOnlyEdit, "fixed", 140, 60, 40, 14},
        },
    };
    return dialogTemplate;
}

// Records what the layer routes to a window.
class RecordingDialog : public platform::Dialog {
public:
    explicit RecordingDialog(QWidget* owner = nullptr) : platform::Dialog(TestTemplate(), owner) {}
    // Destroying here, while the object is still a RecordingDialog, lets its OnDestroy override
    // run. Once this destructor has finished, a virtual call from the base would no longer reach
    // it.
    ~RecordingDialog() override { DestroyWindow(); }

    std::vector<int> commands;
    std::vector<int> sysCommands;
    std::vector<int> ticks;
    int initCalls = 0;
    int destroyCalls = 0;

protected:
    // Leaves the combo with two entries, Data at 0 and Remote at 1, and Data selected. Several
    // tests count on exactly this state.
    void OnInitDialog() override
    {
        ++initCalls;
        for (const char* entry : {"Data", "Remote"})
            ComboInsertString(kCombo, -1, entry);
        ComboSetCurSel(kCombo, 0);
    }
    // The ID is recorded before the base class acts on it, so a command that closes the window is
    // in the list as well. Forwarding keeps the base behaviour under test.
    void OnCommand(int id) override
    {
        commands.push_back(id);
        platform::Dialog::OnCommand(id);
    }
    void OnSysCommand(int command) override
    {
        sysCommands.push_back(command);
        platform::Dialog::OnSysCommand(command);
    }
    void OnTimer(int id) override { ticks.push_back(id); }
    void OnDestroy() override { ++destroyCalls; }
};

class DialogTest : public ::testing::Test {
protected:
    // Each TEST_F case starts with a window that is already initialised and visible. Cases that
    // need to act before creation, or to run the window modally, build their own RecordingDialog
    // under TEST.
    DialogTest() { dialog.Create(); }

    // Relies on the combo being editable, because QComboBox has no line edit otherwise.
    QLineEdit* ComboEdit() { return qobject_cast<QComboBox*>(dialog.Item(kCombo))->lineEdit(); }
    // Sends real key events instead of setting the text, so whatever the combo does in response to
    // typing takes part. Clearing first is needed because the keys add to what is there; an empty
    // text sends no keys and leaves the field empty.
    void TypeIntoCombo(const QString& text)
    {
        ComboEdit()->clear();
        QTest::keyClicks(ComboEdit(), text);
    }

    RecordingDialog dialog;
};

TEST_F(DialogTest, ControlsSitAtTheirTemplateRectsInDialogUnits)
{
    // Expected pixels are computed from the dialog's own units, since the font and its metrics
    // differ between machines.
    const platform::DialogUnits& units = dialog.Units();
    EXPECT_EQ(dialog.size(), QSize(units.X(200), units.Y(120)));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // no resizing
    EXPECT_EQ(dialog.windowTitle(), "Test window");
    EXPECT_EQ(dialog.Item(kButton)->geometry(), units.ToPixels(10, 10, 40, 14));
    EXPECT_EQ(dialog.Item(kEdit)->geometry(), units.ToPixels(10, 30, 60, 14));
    EXPECT_EQ(dialog.Item(kList)->geometry(), units.ToPixels(10, 60, 120, 40)); // exact height
    // The two controls without an ID are looked up by their text.
    EXPECT_EQ(StaticGeometry(dialog, "Label"), units.ToPixels(60, 12, 30, 8));
    EXPECT_EQ(StaticGeometry(dialog, "Frame"), units.ToPixels(5, 50, 190, 60));
    // A combo's template height includes its list: the field is shorter, at the same place.
    const QRect combo = dialog.Item(kCombo)->geometry();
    EXPECT_EQ(combo.topLeft(), units.ToPixels(80, 30, 60, 80).topLeft());
    EXPECT_EQ(combo.width(), units.X(60));
    EXPECT_LT(combo.height(), units.Y(80));
    // An unknown ID is tolerated: the lookup gives null and the text reads as empty.
    EXPECT_EQ(dialog.Item(999), nullptr);
    EXPECT_EQ(dialog.ItemText(999), "");
}

TEST_F(DialogTest, TextsAreReadAndWrittenByIdForEveryKind)
{
    EXPECT_EQ(dialog.ItemText(kButton), "Go");
    EXPECT_EQ(dialog.ItemText(kEdit), "start");
    EXPECT_EQ(dialog.ItemText(kCombo), "Data");
    // The list box is left out because its content is handled line by line, in a test of its own.
    for (int id : {kButton, kEdit, kCombo, kReadOnly}) {
        dialog.SetItemText(id, "new text");
        EXPECT_EQ(dialog.ItemText(id), "new text") << id;
    }
    EXPECT_EQ(dialog.ComboCount(kCombo), 2); // setting a combo's text adds no entry
}

TEST_F(DialogTest, EditTextIsCutToTheBufferCapacityLessOne)
{
    // The capacity counts the terminating zero, so capacity n yields at most n - 1 bytes. With 16,
    // seventeen digits are cut to fifteen, fifteen fit whole, and a capacity of 1 leaves nothing.
    struct Case {
        QString text;
        int capacity;
        std::string expected;
    };
    const Case cases[] = {
        {"7FF", 64, "7FF"},
        {"0123456789ABCDEFG", 16, "0123456789ABCDE"},
        {"0123456789ABCDE", 16, "0123456789ABCDE"},
        {"12", 2, "1"},
        {"12", 1, ""},
        {QString::fromLatin1("\xE9\xE9\xE9"), 3, "\xE9\xE9"}, // one byte per Latin-1 character
        // one '?' per other character, inside the Basic Multilingual Plane or beyond it
        {QString::fromUtf8("2\u4E2D"), 16, "2?"},
        {QString::fromUtf8("2\U0001F600"), 16, "2?"},
        {QString::fromUtf8("\U0001F600\U0001F600\U0001F600"), 3, "??"},
        {QString::fromUtf8("A\U0001F600B"), 3, "A?"},
        {QString::fromUtf8("\U0001F600A\U0001F600"), 64, "?A?"},
    };
    for (const Case& c : cases) {
        qobject_cast<QLineEdit*>(dialog.Item(kEdit))->setText(c.text); // typed: any character
        EXPECT_EQ(dialog.ItemText(kEdit, c.capacity), c.expected) << c.text.toStdString() << " / " << c.capacity;
    }
}

TEST_F(DialogTest, ReadOnlyEditRefusesTypingButTakesTheFocus)
{
    auto* edit = qobject_cast<QLineEdit*>(dialog.Item(kReadOnly));
    // Stops the test here on a wrong widget type, because the key clicks below need a valid
    // pointer.
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(dialog.ItemText(kReadOnly), "fixed");
    EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
    // The same kind of typing does change the ordinary edit, which shows that the keys arrive and
    // that the refusal above comes from the read-only control.
    QTest::keyClicks(dialog.Item(kEdit), "!");
    EXPECT_EQ(dialog.ItemText(kEdit), "start!");
}

TEST_F(DialogTest, ComboSelectionIsTheEntryTheEditTextSelects)
{
    struct Case {
        const char* typed;
        int expected;
    };
    // The whole text has to match an entry, ignoring case. "remote" selects 1, while the prefix
    // "Rem" and the longer "Remotes" select nothing, so typing "Rem" must not be completed to
    // "Remote" on its own.
    const Case cases[] = {
        {"Remote", 1}, {"Data", 0}, {"remote", 1}, {"Rem", -1}, {"Remotes", -1}, {"", -1}, {"xyz", -1},
    };
    for (const Case& c : cases) {
        TypeIntoCombo(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.ComboGetCurSel(kCombo), c.expected) << c.typed;
    }
    EXPECT_EQ(dialog.ComboCount(kCombo), 2); // typed text is never inserted
    EXPECT_EQ(dialog.ComboText(kCombo, 0), "Data");
    EXPECT_EQ(dialog.ComboText(kCombo, 1), "Remote");
}

TEST_F(DialogTest, ComboEntriesKeepTheirInsertionPositionsAndSelectionByIndex)
{
    // Removes the two entries from OnInitDialog so that the positions below start from zero.
    // Clearing also drops the selection.
    dialog.ComboResetContent(kCombo);
    EXPECT_EQ(dialog.ComboCount(kCombo), 0);
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), -1);
    // "b" goes in at 0, "a" at 0 pushes it to 1, and "c" at 2 lands at the end because the index
    // equals the count. The last entry is "0" since a sorted combo would move it to the front.
    dialog.ComboInsertString(kCombo, 0, "b");
    dialog.ComboInsertString(kCombo, 0, "a");
    dialog.ComboInsertString(kCombo, 2, "c");
    dialog.ComboInsertString(kCombo, -1, "0"); // appended, not sorted
    EXPECT_EQ(dialog.ComboText(kCombo, 0), "a");
    EXPECT_EQ(dialog.ComboText(kCombo, 1), "b");
    EXPECT_EQ(dialog.ComboText(kCombo, 2), "c");
    EXPECT_EQ(dialog.ComboText(kCombo, 3), "0");
    dialog.ComboSetCurSel(kCombo, 2);
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), 2);
    EXPECT_EQ(dialog.ItemText(kCombo), "c");
    // Index -1 clears the selection.
    dialog.ComboSetCurSel(kCombo, -1);
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), -1);
}

TEST_F(DialogTest, ListLinesByIdKeepTheirOrder)
{
    dialog.ListInsertString(kList, -1, "first");
    dialog.ListInsertString(kList, -1, "third");
    dialog.ListInsertString(kList, 1, "second");
    ASSERT_EQ(dialog.ListCount(kList), 3);
    EXPECT_EQ(dialog.ListText(kList, 0), "first");
    EXPECT_EQ(dialog.ListText(kList, 1), "second");
    EXPECT_EQ(dialog.ListText(kList, 2), "third");
    dialog.ListDeleteString(kList, 0);
    EXPECT_EQ(dialog.ListText(kList, 0), "second");
    dialog.ListResetContent(kList);
    EXPECT_EQ(dialog.ListCount(kList), 0);
}

TEST_F(DialogTest, EnablingByIdChangesOnlyThatControl)
{
    dialog.EnableItem(kButton, false);
    EXPECT_FALSE(dialog.IsItemEnabled(kButton));
    EXPECT_TRUE(dialog.IsItemEnabled(kEdit));
    QTest::mouseClick(dialog.Item(kButton), Qt::LeftButton);
    EXPECT_TRUE(dialog.commands.empty()); // a disabled button sends nothing
    dialog.EnableItem(kButton, true);
    QTest::mouseClick(dialog.Item(kButton), Qt::LeftButton);
    EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
    // An unknown ID counts as disabled.
    EXPECT_FALSE(dialog.IsItemEnabled(999));
}

TEST_F(DialogTest, TimerPeriodsAreClampedLikeWindowsTimers)
{
    struct Case {
        uint32_t requested;
        int used;
    };
    // Periods below 10 ms are raised to 10, and those above the largest signed 32-bit value are
    // lowered to it. Without the upper limit, 0x80000000 would turn negative when stored in an
    // int.
    const Case cases[] = {
        {0, 10}, {1, 10}, {9, 10}, {10, 10}, {250, 250}, {1000, 1000},
        {0x7FFFFFFFu, 0x7FFFFFFF}, {0x80000000u, 0x7FFFFFFF}, {0xFFFFFFFFu, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        // Timer 7 is set again on each pass without being killed, so a new period replaces the old
        // one under the same ID. The single KillTimer after the loop is then enough to stop it.
        dialog.SetTimer(7, c.requested);
        EXPECT_TRUE(dialog.IsTimerActive(7)) << c.requested;
        EXPECT_EQ(dialog.TimerPeriod(7), c.used) << c.requested;
    }
    dialog.KillTimer(7);
    EXPECT_FALSE(dialog.IsTimerActive(7));
    // A timer that is not running reports a period of 0.
    EXPECT_EQ(dialog.TimerPeriod(7), 0);
}

TEST_F(DialogTest, TimerTicksCallOnTimerWithTheirIdUntilKilled)
{
    dialog.SetTimer(3, 1); // runs at 10 ms
    // Timers fire only while events are processed, and this macro keeps processing them until
    // three ticks have arrived or five seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.ticks.size() >= 3, 5000);
    dialog.KillTimer(3);
    for (int id : dialog.ticks)
        EXPECT_EQ(id, 3);
    const std::size_t ticksWhenKilled = dialog.ticks.size();
    // Fifty milliseconds is room for about five more ticks at 10 ms, so a timer that survived
    // KillTimer would show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(dialog.ticks.size(), ticksWhenKilled);
}

TEST_F(DialogTest, MessageBoxGoesToTheHookWithTheProgramNameAsCaption)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    // The hook stands in for the real box, which would block the test. It is shared by the whole
    // program and holds a reference to the local vector, so it has to be cleared before the test
    // ends.
    platform::SetMessageBoxHook([&](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); });
    dialog.MessageBox("Something failed!!!");
    platform::SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    // The expected caption is tied to the test executable's file name and has to change when that
    // is renamed.
    EXPECT_EQ(boxes[0].first, "utility_tests"); // this program's file name
    EXPECT_EQ(platform::ApplicationName(), "utility_tests");
    EXPECT_EQ(boxes[0].second, "Something failed!!!");
}

TEST_F(DialogTest, TabOrderFollowsTheTemplateAndLabelsAndFramesTakeNoFocus)
{
    EXPECT_EQ(TabOrderIds(dialog, kAllIds), kAllIds);
    EXPECT_EQ(ControlIdOf(dialog, dialog.focusWidget(), kAllIds), kButton); // initial focus
}

TEST(DialogFocus, InitialFocusSkipsADisabledFirstControl)
{
    RecordingDialog dialog;
    // Disabling comes before Create because the initial focus is chosen during creation. It also
    // requires that the controls exist as soon as the dialog is constructed.
    dialog.EnableItem(kButton, false);
    dialog.Create();
    EXPECT_EQ(ControlIdOf(dialog, dialog.focusWidget(), kAllIds), kEdit);
}

// --- dialog keys ------------------------------------------------------------------------------

TEST_F(DialogTest, EscCancelsTheWindow)
{
    // The key goes to a child control, not to the dialog, so this covers the way a key takes from
    // the focused control to the window.
    QTest::keyClick(dialog.Item(kEdit), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), platform::kCommandCancel);
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
}

TEST_F(DialogTest, EnterOutsideAPushButtonIsOk)
{
    // The combo's inner line edit is tested separately, since an editable combo has its own
    // handling of Enter.
    for (QWidget* target : {dialog.Item(kEdit), static_cast<QWidget*>(ComboEdit())}) {
        // The second pass needs the window shown again, because the first one closed it. The
        // recorded commands are cleared for the same reason.
        dialog.Create();
        dialog.commands.clear();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), platform::kCommandOk);
        EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandOk});
    }
    EXPECT_EQ(dialog.ComboCount(kCombo), 2);
}

TEST_F(DialogTest, EnterOnAFocusedPushButtonClicksIt)
{
    // Focus decides the meaning of Enter: here it sends the button's own ID instead of OK, and the
    // window stays open.
    dialog.Item(kButton)->setFocus();
    QTest::keyClick(dialog.Item(kButton), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
}

TEST_F(DialogTest, F1AsksForHelpAndLeavesTheWindowOpen)
{
    QTest::keyClick(dialog.Item(kEdit), Qt::Key_F1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandHelp});
}

TEST_F(DialogTest, TheCaptionCloseButtonCancels)
{
    // Closing must take the same route as Esc, with one cancel command and the cancel result,
    // instead of merely hiding the window.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), platform::kCommandCancel);
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
}

// --- modal run --------------------------------------------------------------------------------

TEST(DialogModal, EscEndsTheModalLoopThenTheWindowIsDestroyedOnce)
{
    bool stillOpenAfterTimeout = false;
    int result = 0;
    {
        RecordingDialog dialog;
        // DoModal blocks, so the key press is queued beforehand and runs once the modal loop
        // processes events. The focus widget is looked up at that moment, after the window has
        // been created.
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape); });
        // Ends the loop after ten seconds, so that an Esc without effect fails the test instead of
        // hanging it. With the dialog as context object, the callback is dropped when the dialog
        // goes away first.
        QTimer::singleShot(10000, &dialog, [&] {
            stillOpenAfterTimeout = true;
            dialog.EndDialog(-1);
        });
        result = dialog.DoModal();
        EXPECT_EQ(dialog.initCalls, 1);
        EXPECT_EQ(dialog.destroyCalls, 1);
        EXPECT_TRUE(dialog.IsDestroyed());
        EXPECT_FALSE(dialog.isVisible());
        // The destructor calls DestroyWindow once more at the end of the scope, so repeated calls
        // have to be harmless.
        dialog.DestroyWindow(); // later calls do nothing
        EXPECT_EQ(dialog.destroyCalls, 1);
    }
    EXPECT_FALSE(stillOpenAfterTimeout);
    EXPECT_EQ(result, platform::kCommandCancel);
}

TEST(DialogModal, AWindowNeverShownIsDestroyedByItsDestructor)
{
    int destroyCalls = 0;
    {
        // The count lives outside the object because it is read after the destructor has run. This
        // class needs its own DestroyWindow call: by the time ~RecordingDialog runs, the override
        // below is no longer reachable and the call would be counted in destroyCalls instead.
        struct Counting : RecordingDialog {
            int* counter;
            explicit Counting(int* c) : counter(c) {}
            ~Counting() override { DestroyWindow(); }
            void OnDestroy() override { ++*counter; }
        } dialog(&destroyCalls);
    }
    EXPECT_EQ(destroyCalls, 1);
}

TEST(DialogModal, TheModalLoopHookSeesTheCreatedWindowInsteadOfBlocking)
{
    RecordingDialog dialog;
    std::vector<QString> seen;
    // With a hook set, DoModal calls it in place of its event loop, and the value given to
    // EndDialog inside it becomes the result. Initialisation and destruction still happen once
    // each.
    platform::Dialog::SetModalLoopHook([&](platform::Dialog& shown) {
        seen.push_back(shown.windowTitle());
        EXPECT_TRUE(shown.isVisible());
        shown.EndDialog(5);
    });
    const int result = dialog.DoModal();
    // The hook is static and refers to the local vector. Left in place, it would also keep later
    // modal tests from running their loop.
    platform::Dialog::SetModalLoopHook({});
    EXPECT_EQ(seen, std::vector<QString>{"Test window"});
    EXPECT_EQ(result, 5);
    EXPECT_EQ(dialog.initCalls, 1);
    EXPECT_EQ(dialog.destroyCalls, 1);
}

// A click and F1 on the owner while a modal window runs reach nobody; once it has closed they do.
TEST(DialogModal, AModalWindowBlocksItsOwnerWhileItRuns)
{
    RecordingDialog owner;
    owner.Create();
    RecordingDialog box(&owner);
    QWindow* modalWhileRunning = nullptr;
    // Starts with -1 so that an empty list afterwards proves that the callback ran and copied it.
    std::vector<int> ownerCommandsWhileRunning{-1};
    bool timedOut = false;
    QTimer::singleShot(0, &box, [&] {
        modalWhileRunning = QGuiApplication::modalWindow();
        // The input goes through the owner's native window, because Qt applies modal blocking
        // where events enter a window. An event sent straight to the button widget would get past
        // the block.
        ClickThroughItsWindow(owner.Item(kButton));
        QTest::keyClick(owner.windowHandle(), Qt::Key_F1);
        ownerCommandsWhileRunning = owner.commands;
        box.EndDialog(platform::kCommandOk);
    });
    QTimer::singleShot(10000, &box, [&] {
        timedOut = true;
        box.EndDialog(-1);
    });
    EXPECT_EQ(box.DoModal(), platform::kCommandOk);
    EXPECT_FALSE(timedOut);
    // Checked before the comparison, as two null pointers would also be equal.
    EXPECT_NE(modalWhileRunning, nullptr);
    EXPECT_EQ(modalWhileRunning, box.windowHandle());
    EXPECT_EQ(ownerCommandsWhileRunning, std::vector<int>{});
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);

    // The same click and key now arrive, in that order, which shows that the silence during the
    // run was due to the modal window.
    ClickThroughItsWindow(owner.Item(kButton));
    QTest::keyClick(owner.windowHandle(), Qt::Key_F1);
    EXPECT_EQ(owner.commands, (std::vector<int>{kButton, platform::kCommandHelp}));
}

// A window shown before its modal run becomes modal too.
TEST(DialogModal, AWindowAlreadyShownIsModalInItsModalRun)
{
    RecordingDialog owner;
    owner.Create();
    RecordingDialog box(&owner);
    // Shows the box without modality first. Qt applies a changed modality only when a window is
    // next shown, so DoModal cannot just set it on a visible window.
    box.Create();
    QWindow* modalWhileRunning = nullptr;
    QTimer::singleShot(0, &box, [&] {
        modalWhileRunning = QGuiApplication::modalWindow();
        box.EndDialog(platform::kCommandOk);
    });
    EXPECT_EQ(box.DoModal(), platform::kCommandOk);
    EXPECT_NE(modalWhileRunning, nullptr);
    EXPECT_EQ(modalWhileRunning, box.windowHandle());
    // DoModal must not initialise a window that Create has already initialised, or the combo would
    // be filled twice.
    EXPECT_EQ(box.initCalls, 1);
}

TEST(DialogModal, AMessageBoxBlocksItsOwnerUntilOk)
{
    RecordingDialog owner;
    owner.Create();
    QWindow* modalWhileShown = nullptr;
    QWindow* boxWindow = nullptr;
    QString boxText;
    std::vector<int> ownerCommandsWhileShown{-1};
    // No hook is set here, so a real QMessageBox opens and MessageBox blocks until it is closed.
    // The callback runs inside that wait: it tries the owner first, while the box is still up, and
    // then clicks OK.
    QTimer::singleShot(0, &owner, [&] {
        modalWhileShown = QGuiApplication::modalWindow();
        ClickThroughItsWindow(owner.Item(kButton));
        ownerCommandsWhileShown = owner.commands;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxWindow = box->windowHandle();
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    // Closes whatever modal widget is still open after ten seconds, so a box that was not answered
    // cannot hang the run.
    QTimer::singleShot(10000, &owner, [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    owner.MessageBox("Something failed!!!");
    EXPECT_EQ(boxText, "Something failed!!!");
    EXPECT_NE(modalWhileShown, nullptr);
    EXPECT_EQ(modalWhileShown, boxWindow);
    EXPECT_EQ(ownerCommandsWhileShown, std::vector<int>{});
    ClickThroughItsWindow(owner.Item(kButton));
    EXPECT_EQ(owner.commands, std::vector<int>{kButton});
}

// --- system menu ------------------------------------------------------------------------------

TEST_F(DialogTest, SystemMenuEntriesSendTheirCommands)
{
    // An empty text adds a separator, and its ID plays no part in what is sent later.
    dialog.AppendSystemMenuItem(0x10, {});
    dialog.AppendSystemMenuItem(0x10, "&About...");
    const QList<QAction*> actions = dialog.SystemMenu()->actions();
    // The menu may begin with entries of its own, so the two new ones are found by counting from
    // the end.
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About...");
    actions.back()->trigger();
    EXPECT_EQ(dialog.sysCommands, std::vector<int>{0x10});
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogTest, TheWindowBackgroundsContextMenuIsTheSystemMenu)
{
    QWidget* shown = nullptr;
    // The menu runs its own event loop inside sendEvent, so the callback that notes and closes it
    // has to be queued first. Without it the call would wait for a user.
    QTimer::singleShot(0, &dialog, [&] {
        shown = QApplication::activePopupWidget();
        if (shown)
            shown->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), dialog.mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&dialog, &event);
    EXPECT_EQ(shown, dialog.SystemMenu());
}

TEST_F(DialogTest, TheSystemMenusCloseEntryCancelsTheWindow)
{
    // Close on the system menu ends the window with the same result as Esc and the caption button.
    dialog.SysCommand(platform::kSysCommandClose);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), platform::kCommandCancel);
}

} // namespace
