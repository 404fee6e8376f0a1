// The dialog layer's contract, the same on both window back ends: texts, combo boxes and the log
// list by ID, changes held for a frame, change notices, enabling, tab order and the initial focus, read-only edits, timers by
// ID with the Windows clamps, message boxes, the dialog keys, the close button, wake-ups, the modal
// run (blocking its owner, giving its result) and the window's one destruction. What only one back
// end has is tested beside it: tests/DialogWindow_test.cpp, tests/windows/DialogWindow_test.cpp.
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/RecordingDialog.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace test_window;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.Create();
        ASSERT_TRUE(IsShown(dialog));
    }

    RecordingDialog dialog;
};

TEST_F(DialogTest, TextsAreReadAndWrittenByIdForEveryKind)
{
    EXPECT_EQ(dialog.ItemText(kButton), "Go");
    EXPECT_EQ(dialog.ItemText(kEdit), "start");
    EXPECT_EQ(dialog.ItemText(kReadOnly), "fixed");
    EXPECT_EQ(dialog.ItemText(kCombo), "Data");
    for (const int id : {kButton, kEdit, kCombo, kReadOnly}) {
        dialog.SetItemText(id, "Ab\xE9 1"); // Latin-1, one byte a character
        EXPECT_EQ(dialog.ItemText(id), "Ab\xE9 1") << id;
    }
    EXPECT_EQ(dialog.ComboCount(kCombo), 2); // setting a combo's text adds no entry
    EXPECT_EQ(dialog.ItemText(999), "");
    dialog.SetItemText(999, "nobody");
    EXPECT_EQ(dialog.ItemText(999), "");
}

TEST_F(DialogTest, TextIsCutToTheBufferCapacityLessOne)
{
    struct Case {
        const char* text;
        int capacity;
        std::string expected;
    };
    const Case cases[] = {
        {"7FF", 64, "7FF"},
        {"0123456789ABCDEFG", 16, "0123456789ABCDE"},
        {"0123456789ABCDE", 16, "0123456789ABCDE"},
        {"123456789", 5, "1234"},
        {"12", 2, "1"},
        {"12", 1, ""},
        {"12", 0, ""},
        {"\xE9\xE9\xE9", 3, "\xE9\xE9"},
    };
    for (const Case& c : cases) {
        dialog.SetItemText(kEdit, c.text);
        EXPECT_EQ(dialog.ItemText(kEdit, c.capacity), c.expected) << c.text << " / " << c.capacity;
    }
}

TEST_F(DialogTest, ReadOnlyEditRefusesTypingButTakesTheFocus)
{
    TypeText(dialog, kReadOnly, "abc");
    EXPECT_EQ(dialog.ItemText(kReadOnly), "fixed");
    TypeText(dialog, kEdit, "!");
    EXPECT_EQ(dialog.ItemText(kEdit), "start!");
    const std::vector<int> order = TabOrderIds(dialog, kAllIds);
    EXPECT_NE(std::find(order.begin(), order.end(), kReadOnly), order.end());
}

TEST_F(DialogTest, ChangeNoticesComeForEditsAndCombosSetTypedOrSelected)
{
    std::vector<std::string> editTexts;
    std::vector<std::string> comboTexts;
    dialog.WhenItemTextChanges(kEdit, [&] { editTexts.push_back(dialog.ItemText(kEdit)); });
    dialog.WhenItemTextChanges(kCombo, [&] { comboTexts.push_back(dialog.ItemText(kCombo)); });
    const auto lastOf = [](const std::vector<std::string>& texts) { return texts.empty() ? "(none)" : texts.back(); };

    dialog.SetItemText(kEdit, "50");
    EXPECT_EQ(lastOf(editTexts), "50");
    TypeText(dialog, kEdit, "7");
    EXPECT_EQ(lastOf(editTexts), "507");

    const std::size_t beforeSelection = comboTexts.size();
    dialog.ComboSetCurSel(kCombo, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return lastOf(comboTexts) == "Remote"; }, 5s));
    EXPECT_GT(comboTexts.size(), beforeSelection);
    dialog.SetItemText(kCombo, "R");
    EXPECT_EQ(lastOf(comboTexts), "R");
    TypeText(dialog, kCombo, "x");
    EXPECT_EQ(lastOf(comboTexts), "Rx");

    int buttonChanges = 0;
    dialog.WhenItemTextChanges(kButton, [&] { ++buttonChanges; });
    dialog.SetItemText(kButton, "Stop");
    ProcessEventsFor(20ms);
    EXPECT_EQ(buttonChanges, 0) << "a push button has no change notice";
}

TEST_F(DialogTest, ComboSelectionIsTheEntryTheEditTextSelects)
{
    struct Case {
        const char* typed;
        int expected;
    };
    const Case cases[] = {
        {"Remote", 1}, {"Data", 0}, {"remote", 1}, {"DATA", 0}, {"Rem", -1}, {"Remotes", -1}, {"", -1}, {"xyz", -1},
    };
    for (const Case& c : cases) {
        dialog.SetItemText(kCombo, "");
        TypeText(dialog, kCombo, c.typed);
        EXPECT_EQ(dialog.ItemText(kCombo), c.typed);
        EXPECT_EQ(dialog.ComboGetCurSel(kCombo), c.expected) << c.typed;
    }
    EXPECT_EQ(dialog.ComboCount(kCombo), 2); // typed text is never inserted
    EXPECT_EQ(dialog.ComboText(kCombo, 0), "Data");
    EXPECT_EQ(dialog.ComboText(kCombo, 1), "Remote");
    EXPECT_EQ(dialog.ComboText(kCombo, 9), "");
    EXPECT_EQ(dialog.ComboGetCurSel(999), -1);
}

TEST_F(DialogTest, ComboEntriesKeepTheirInsertionPositionsAndSelectionByIndex)
{
    dialog.ComboResetContent(kCombo);
    EXPECT_EQ(dialog.ComboCount(kCombo), 0);
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), -1);
    dialog.ComboInsertString(kCombo, 0, "b");
    dialog.ComboInsertString(kCombo, 0, "a");
    dialog.ComboInsertString(kCombo, 2, "c");
    dialog.ComboInsertString(kCombo, -1, "0"); // appended, not sorted
    ASSERT_EQ(dialog.ComboCount(kCombo), 4);
    EXPECT_EQ(dialog.ComboText(kCombo, 0), "a");
    EXPECT_EQ(dialog.ComboText(kCombo, 1), "b");
    EXPECT_EQ(dialog.ComboText(kCombo, 2), "c");
    EXPECT_EQ(dialog.ComboText(kCombo, 3), "0");
    dialog.ComboSetCurSel(kCombo, 2);
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), 2);
    EXPECT_EQ(dialog.ItemText(kCombo), "c");
    dialog.ComboSetCurSel(kCombo, -1);
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), -1);
    EXPECT_EQ(dialog.ComboCount(999), 0);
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
    EXPECT_EQ(dialog.ListText(kList, 3), "");
    dialog.ListDeleteString(kList, 0);
    EXPECT_EQ(dialog.ListCount(kList), 2);
    EXPECT_EQ(dialog.ListText(kList, 0), "second");
    dialog.ListResetContent(kList);
    EXPECT_EQ(dialog.ListCount(kList), 0);
    EXPECT_EQ(dialog.ListCount(999), 0);
}

// --- changes held for a frame -------------------------------------------------------------------

// A run of lines costs one repaint: once the frame is over, the list shows its end.
TEST_F(DialogTest, AListShowsItsLastLinesOnceTheFrameIsOver)
{
    for (int i = 0; i < 200; ++i)
        dialog.ListInsertString(kList, -1, "line " + std::to_string(i));
    EXPECT_EQ(TopLine(dialog, kList), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return TopLine(dialog, kList) > 190; }, 10s)) << TopLine(dialog, kList);
    EXPECT_EQ(dialog.ListText(kList, 199), "line 199");
    dialog.ListResetContent(kList);
    EXPECT_EQ(dialog.ListCount(kList), 0);
}

// A change after a quiet spell is shown a short frame later; one that comes less than a short
// frame after the last were shown belongs to a stream, held for a longer frame.
TEST(DialogFrames, AStreamOfChangesIsHeldLongerThanAChangeAfterAQuietSpell)
{
    using platform::Dialog;
    static_assert(Dialog::kStreamFrame > Dialog::kHeldFrame);
    struct Case {
        std::chrono::steady_clock::duration sinceShown;
        std::chrono::milliseconds frame;
    };
    const Case cases[] = {
        {0ms, Dialog::kStreamFrame},
        {1ms, Dialog::kStreamFrame},
        {Dialog::kHeldFrame - 1us, Dialog::kStreamFrame},
        {Dialog::kHeldFrame, Dialog::kHeldFrame},
        {1s, Dialog::kHeldFrame},
        {std::chrono::steady_clock::now().time_since_epoch(), Dialog::kHeldFrame}, // never shown
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialog::FrameHeldFor(c.sinceShown), c.frame)
            << std::chrono::duration_cast<std::chrono::microseconds>(c.sinceShown).count() << " us";
}

// An edit no one listens to is read back at once and shows its text once the frame is over; an
// edit someone listens to is written at once, so they are told.
TEST_F(DialogTest, UnwatchedEditTextsWaitForTheFrameAndReadBackAtOnce)
{
    for (const int id : {kEdit, kReadOnly}) {
        const std::string before = ShownText(dialog, id);
        dialog.SetItemText(id, "42");
        EXPECT_EQ(dialog.ItemText(id), "42") << id;
        EXPECT_EQ(ShownText(dialog, id), before) << id;
        EXPECT_TRUE(ProcessEventsUntil([&] { return ShownText(dialog, id) == "42"; }, 10s)) << id;
    }

    int changes = 0;
    dialog.SetItemText(kEdit, "7");
    dialog.WhenItemTextChanges(kEdit, [&] { ++changes; });
    EXPECT_EQ(ShownText(dialog, kEdit), "7"); // a held text goes out before anyone listens
    dialog.SetItemText(kEdit, "8");
    EXPECT_EQ(ShownText(dialog, kEdit), "8");
    EXPECT_EQ(changes, 1);
}

// What the frame's end holds (the hand-off's changes queued meanwhile) is shown in that frame,
// not in one of its own.
TEST_F(DialogTest, WhatTheFramesEndHoldsIsShownInThatFrame)
{
    int ends = 0;
    dialog.WhenFrameEnds([&] {
        ++ends;
        dialog.SetItemText(kReadOnly, "second");
    });
    dialog.SetItemText(kReadOnly, "first");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ShownText(dialog, kReadOnly) != "fixed"; }, 10s));
    EXPECT_EQ(ShownText(dialog, kReadOnly), "second");
    EXPECT_EQ(ends, 1);

    dialog.WhenFrameEnds({});
    dialog.SetItemText(kReadOnly, "third");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ShownText(dialog, kReadOnly) == "third"; }, 10s));
    EXPECT_EQ(ends, 1);
}

// A click is answered at once, however long the frame under way: what the command changes is
// shown as it returns, with what was held before it.
TEST_F(DialogTest, WhatACommandChangesIsShownAsItReturns)
{
    dialog.onCommand = [&](int id) {
        if (id == kButton)
            dialog.SetItemText(kReadOnly, "clicked");
    };
    for (const auto& click : std::vector<std::function<void()>>{[&] { ClickButton(dialog, kButton); },
                                                                 [&] { dialog.Command(kButton); }}) {
        dialog.SetItemText(kEdit, "held"); // starts a frame
        ASSERT_EQ(ShownText(dialog, kEdit), "start");
        click();
        EXPECT_EQ(ShownText(dialog, kReadOnly), "clicked");
        EXPECT_EQ(ShownText(dialog, kEdit), "held");
        dialog.SetItemText(kEdit, "start");
        dialog.SetItemText(kReadOnly, "fixed");
        ASSERT_TRUE(ProcessEventsUntil([&] { return ShownText(dialog, kReadOnly) == "fixed"; }, 10s));
    }
}

// A click is no sign that changes keep coming: a change right after what a command changed was
// shown (the bus's answer to the click) waits a short frame, as after a quiet spell, not a
// stream's. A window whose change after a quiet spell came later shows it no sooner.
TEST_F(DialogTest, AChangeRightAfterACommandWaitsOnlyAShortFrame)
{
    RecordingDialog quiet;
    quiet.Create();
    dialog.onCommand = [&](int id) {
        if (id == kButton)
            dialog.SetItemText(kReadOnly, "clicked");
    };
    dialog.Command(kButton);
    ASSERT_EQ(ShownText(dialog, kReadOnly), "clicked");
    dialog.SetItemText(kEdit, "answer");
    quiet.SetItemText(kEdit, "later");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ShownText(quiet, kEdit) == "later"; }, 10s));
    EXPECT_EQ(ShownText(dialog, kEdit), "answer");
}

// A change the frame's end applies may run a modal loop (a message box): within it, what is held
// is still shown.
TEST_F(DialogTest, HeldChangesAreShownWhileTheFramesEndRunsAModalLoop)
{
    int ends = 0;
    bool shownWithin = false;
    dialog.WhenFrameEnds([&] {
        if (ends++ > 0)
            return;
        dialog.SetItemText(kReadOnly, "within");
        shownWithin = ProcessEventsUntil([&] { return ShownText(dialog, kReadOnly) == "within"; }, 10s);
    });
    dialog.SetItemText(kEdit, "before");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ShownText(dialog, kEdit) == "before"; }, 20s));
    EXPECT_TRUE(shownWithin);
    EXPECT_EQ(ShownText(dialog, kReadOnly), "within");
    dialog.WhenFrameEnds({});
}

// Wake-ups that never stop leave the window no idle moment: what their handler changes is still
// shown once the frame is over.
TEST_F(DialogTest, HeldChangesAreShownWhileWakeUpsNeverStop)
{
    int lines = 0;
    std::unique_ptr<platform::WindowWakeUp> wakeUp;
    wakeUp = dialog.MakeWakeUp([&] {
        dialog.ListInsertString(kList, -1, "line " + std::to_string(lines++));
        dialog.SetItemText(kReadOnly, std::to_string(lines));
        wakeUp->Wake(); // the next one comes before this one is over
    });
    wakeUp->Wake();
    const bool shown = ProcessEventsUntil(
        [&] { return TopLine(dialog, kList) > 10 && ShownText(dialog, kReadOnly) != "fixed"; }, 10s);
    wakeUp.reset();
    EXPECT_TRUE(shown) << lines << " lines, top line " << TopLine(dialog, kList);
}

TEST_F(DialogTest, EnablingByIdChangesOnlyThatControl)
{
    dialog.EnableItem(kButton, false);
    EXPECT_FALSE(dialog.IsItemEnabled(kButton));
    EXPECT_TRUE(dialog.IsItemEnabled(kEdit));
    ClickButton(dialog, kButton);
    EXPECT_TRUE(dialog.commands.empty()); // a disabled button sends nothing
    dialog.EnableItem(kButton, true);
    EXPECT_TRUE(dialog.IsItemEnabled(kButton));
    ClickButton(dialog, kButton);
    EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
    EXPECT_FALSE(dialog.IsItemEnabled(999));
}

TEST_F(DialogTest, TimerPeriodsAreClampedLikeWindowsTimers)
{
    struct Case {
        uint32_t requested;
        int used;
    };
    const Case cases[] = {
        {0, 10}, {1, 10}, {9, 10}, {10, 10}, {250, 250}, {1000, 1000},
        {0x7FFFFFFFu, 0x7FFFFFFF}, {0x80000000u, 0x7FFFFFFF}, {0xFFFFFFFFu, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        dialog.SetTimer(7, c.requested);
        EXPECT_TRUE(dialog.IsTimerActive(7)) << c.requested;
        EXPECT_EQ(dialog.TimerPeriod(7), c.used) << c.requested;
    }
    EXPECT_FALSE(dialog.IsTimerActive(8));
    dialog.KillTimer(7);
    EXPECT_FALSE(dialog.IsTimerActive(7));
    EXPECT_EQ(dialog.TimerPeriod(7), 0);
}

TEST_F(DialogTest, TimerTicksCallOnTimerWithTheirIdUntilKilled)
{
    dialog.SetTimer(3, 1); // runs at 10 ms
    dialog.SetTimer(4, 100000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.ticks.size() >= 3; }, 10s));
    dialog.KillTimer(3);
    const std::size_t ticksWhenKilled = dialog.ticks.size();
    EXPECT_EQ(dialog.ticks, std::vector<int>(ticksWhenKilled, 3));
    ProcessEventsFor(100ms);
    EXPECT_EQ(dialog.ticks.size(), ticksWhenKilled);
}

TEST_F(DialogTest, MessageBoxGoesToTheHookWithTheProgramNameAsCaption)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    platform::SetMessageBoxHook([&](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); });
    dialog.MessageBox("Something failed!!!");
    platform::SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, TEST_PROGRAM_NAME); // this program's file name
    EXPECT_EQ(platform::ApplicationName(), TEST_PROGRAM_NAME);
    EXPECT_EQ(boxes[0].second, "Something failed!!!");
}

TEST_F(DialogTest, TabOrderFollowsTheTemplateAndLabelsAndFramesTakeNoFocus)
{
    EXPECT_EQ(TabOrderIds(dialog, kAllIds), kAllIds);
    EXPECT_EQ(FocusedId(dialog, kAllIds), kButton); // initial focus
}

TEST(DialogFocus, InitialFocusSkipsADisabledFirstControl)
{
    RecordingDialog dialog;
    dialog.onInit = [&] { dialog.EnableItem(kButton, false); };
    dialog.Create();
    EXPECT_EQ(FocusedId(dialog, kAllIds), kEdit);
}

// --- dialog keys and the close button -------------------------------------------------------

TEST_F(DialogTest, EscCancelsTheWindow)
{
    PressKey(dialog, kEdit, DialogKey::Escape);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !IsShown(dialog); }, 10s));
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
    dialog.DestroyWindow();
    EXPECT_TRUE(dialog.IsDestroyed());
    EXPECT_EQ(dialog.destroyCalls, 1);
}

TEST_F(DialogTest, EnterOutsideAPushButtonIsOk)
{
    for (const int id : {kEdit, kCombo}) {
        RecordingDialog window;
        window.Create();
        PressKey(window, id, DialogKey::Enter);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !IsShown(window); }, 10s)) << id;
        EXPECT_EQ(window.commands, std::vector<int>{platform::kCommandOk}) << id;
    }
}

TEST_F(DialogTest, EnterOnAFocusedPushButtonClicksIt)
{
    PressKey(dialog, kButton, DialogKey::Enter);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.commands.empty(); }, 10s));
    EXPECT_TRUE(IsShown(dialog));
    EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
}

TEST_F(DialogTest, F1AsksForHelpAndLeavesTheWindowOpen)
{
    PressKey(dialog, kEdit, DialogKey::F1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.commands.empty(); }, 10s));
    EXPECT_TRUE(IsShown(dialog));
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandHelp});
}

TEST_F(DialogTest, TheCaptionCloseButtonCancels)
{
    ClickCloseButton(dialog);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !IsShown(dialog); }, 10s));
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
}

TEST_F(DialogTest, TheSystemMenusCloseEntryCancelsTheWindow)
{
    dialog.SysCommand(platform::kSysCommandClose);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !IsShown(dialog); }, 10s));
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
}

TEST_F(DialogTest, CommandIsAClickEvenOnADisabledButton)
{
    dialog.EnableItem(kButton, false);
    dialog.Command(kButton);
    EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
    EXPECT_TRUE(IsShown(dialog));
}

// --- waking the window thread ---------------------------------------------------------------

TEST_F(DialogTest, AWakeUpFromAnyThreadRunsItsHandlerOnTheWindowThread)
{
    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<int> runs{0};
    std::atomic<int> offThread{0};
    const auto wakeUp = dialog.MakeWakeUp([&] {
        ++runs;
        if (std::this_thread::get_id() != windowThread)
            ++offThread;
    });
    std::thread waker([&] { wakeUp->Wake(); });
    waker.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs.load() >= 1; }, 10s));
    EXPECT_EQ(offThread.load(), 0);
}

TEST_F(DialogTest, AWakeUpLaterRunsOnceAfterItsDelay)
{
    int runs = 0;
    const auto wakeUp = dialog.MakeWakeUp([&] { ++runs; });
    const auto asked = std::chrono::steady_clock::now();
    wakeUp->WakeAfter(30ms);
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs == 1; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 20ms); // not much before it: timers round
    ProcessEventsFor(100ms);
    EXPECT_EQ(runs, 1);
}

TEST_F(DialogTest, AWakeUpDestroyedBeforeItsMessageArrivesRunsNothing)
{
    bool ran = false;
    auto wakeUp = dialog.MakeWakeUp([&] { ran = true; });
    wakeUp->Wake();
    wakeUp->WakeAfter(10ms);
    wakeUp.reset();
    ProcessEventsFor(50ms);
    EXPECT_FALSE(ran);
}

// --- the modal run and the window's one destruction -------------------------------------------

TEST(DialogModal, EscEndsTheModalLoopThenTheWindowIsDestroyedOnce)
{
    const ModalLoopGuard guard(10s);
    int result = 0;
    {
        RecordingDialog dialog;
        RunFromMessageLoop([&] { PressKey(dialog, kEdit, DialogKey::Escape); });
        result = dialog.DoModal();
        EXPECT_EQ(dialog.initCalls, 1);
        EXPECT_EQ(dialog.destroyCalls, 1);
        EXPECT_TRUE(dialog.IsDestroyed());
        EXPECT_FALSE(IsShown(dialog));
        dialog.DestroyWindow(); // later calls do nothing
        EXPECT_EQ(dialog.destroyCalls, 1);
    }
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(result, platform::kCommandCancel);
}

TEST(DialogModal, AWindowNeverShownIsDestroyedByItsDestructor)
{
    int destroyCalls = 0;
    {
        struct Counting : RecordingDialog {
            int* counter;
            explicit Counting(int* c) : counter(c) {}
            ~Counting() override { DestroyWindow(); }
            void OnDestroy() override { ++*counter; }
        } dialog(&destroyCalls);
    }
    EXPECT_EQ(destroyCalls, 1);
}

TEST(DialogModal, TheModalLoopHookSeesTheCreatedWindowInsteadOfBlockingAndGivesItsResult)
{
    RecordingDialog dialog;
    std::vector<std::string> seen;
    bool shownInHook = false;
    platform::Dialog::SetModalLoopHook([&](platform::Dialog& shown) {
        seen.push_back(Caption(shown));
        shownInHook = IsShown(shown);
        shown.EndDialog(5);
    });
    const int result = dialog.DoModal();
    platform::Dialog::SetModalLoopHook({});
    EXPECT_EQ(seen, std::vector<std::string>{"Test window"});
    EXPECT_TRUE(shownInHook);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(dialog.initCalls, 1);
    EXPECT_EQ(dialog.destroyCalls, 1);
}

TEST(DialogModal, UnderTheHookAWindowNotEndedGivesZero)
{
    RecordingDialog dialog;
    platform::Dialog::SetModalLoopHook([](platform::Dialog&) {});
    const int result = dialog.DoModal();
    platform::Dialog::SetModalLoopHook({});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog.destroyCalls, 1);
}

// A click on the owner while a modal window runs reaches nobody; once it has closed it does.
TEST(DialogModal, AModalWindowBlocksItsOwnerWhileItRunsAndGivesItsResult)
{
    const ModalLoopGuard guard(10s);
    RecordingDialog owner;
    owner.Create();
    RecordingDialog box(&owner);
    bool ownerBlocked = false;
    bool boxFree = true;
    std::vector<std::string> modalWhileRunning;
    std::vector<int> ownerCommandsWhileRunning{-1};
    RunFromMessageLoop([&] {
        ownerBlocked = TakesNoInput(owner);
        boxFree = !TakesNoInput(box);
        modalWhileRunning = OpenModalWindows();
        ClickButton(owner, kButton);
        ownerCommandsWhileRunning = owner.commands;
        box.EndDialog(7);
    });
    EXPECT_EQ(box.DoModal(), 7);
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(ownerBlocked);
    EXPECT_TRUE(boxFree);
    EXPECT_EQ(modalWhileRunning, std::vector<std::string>{"Test window"});
    EXPECT_EQ(ownerCommandsWhileRunning, std::vector<int>{});
    EXPECT_EQ(box.destroyCalls, 1);
    EXPECT_EQ(OpenModalWindows(), std::vector<std::string>{});

    EXPECT_FALSE(TakesNoInput(owner));
    ClickButton(owner, kButton);
    EXPECT_EQ(owner.commands, std::vector<int>{kButton});
}

} // namespace
