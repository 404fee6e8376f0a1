// The Win32 back end's Dialog driven by control ID under Wine: texts, change notices, combo boxes,
// the log list, timers with the Windows clamps, message boxes, the system menu and F1, the dialog
// keys, the window thread's queue and the modal loop.
#include "platform/win32/Dialog.h"
#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "tests/support/ProcessEventsUntil.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef MessageBox

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the thread's messages, the dialog keys included, until `done` or the timeout.
template <typename Predicate>
bool PumpUntil(Predicate done, std::chrono::milliseconds timeout = 10s)
{
    return ProcessEventsUntil(done, timeout);
}

// Runs messages for a fixed time, for tests that must show that nothing more happens. The extra
// second keeps the timeout from ending the wait before the condition does.
void Pump(std::chrono::milliseconds duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration + 1s);
}

// The main window's template on the Win32 back end, recording what reaches its handlers.
class RecordingDialog : public platform::Dialog {
public:
    explicit RecordingDialog(const platform::DialogTemplate& dialogTemplate = MainWindowTemplate(), Dialog* owner = nullptr)
        : Dialog(dialogTemplate, owner)
    {
    }
    // Destroys the window while this class is still whole, so that OnDestroy reaches the override
    // here; from the base destructor the call would no longer get to it.
    ~RecordingDialog() override { DestroyWindow(); }

    std::vector<int> commands;
    std::vector<int> sysCommands;
    std::vector<int> ticks;
    int destroyed = 0;
    // Does nothing by default, as calling an empty std::function would throw. A test sets it
    // before the window is created.
    std::function<void()> onInit = [] {};

protected:
    void OnInitDialog() override { onInit(); }
    void OnCommand(int id) override
    {
        // Recorded before the base class handles it, as that may destroy the window. The base call
        // keeps the default behaviour, such as Esc closing the dialog, under test.
        commands.push_back(id);
        Dialog::OnCommand(id);
    }
    void OnSysCommand(int command) override
    {
        sysCommands.push_back(command);
        Dialog::OnSysCommand(command);
    }
    void OnTimer(int id) override { ticks.push_back(id); }
    void OnDestroy() override { ++destroyed; }
};

class Win32DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.Create();
        ASSERT_NE(dialog.Handle(), nullptr);
    }
    HWND Window() const { return static_cast<HWND>(dialog.Handle()); }
    HWND Item(int id) const { return GetDlgItem(Window(), id); }

    RecordingDialog dialog;
};

TEST_F(Win32DialogTest, TextsAreReadAndWrittenByIdForEveryKind)
{
    for (const int id : {IDC_EDIT_MESSAGE_ID, IDC_EDIT_FW_VERSION, IDC_COMBO_MESSAGE_DLC, IDC_BUTTON_OPEN}) {
        // The space after \xE9 ends the hex escape; a digit there would be read as part of it. The
        // byte is outside ASCII, so the test covers such characters too.
        dialog.SetItemText(id, "Ab\xE9 1");
        EXPECT_EQ(dialog.ItemText(id), "Ab\xE9 1") << id;
    }
    EXPECT_EQ(dialog.ItemText(4242), "");
    dialog.SetItemText(IDC_EDIT_PERIOD, "123456789");
    // The limit counts the terminating null as well: 5 leaves room for four characters.
    EXPECT_EQ(dialog.ItemText(IDC_EDIT_PERIOD, 5), "1234");
}

TEST_F(Win32DialogTest, ChangeNoticesComeForEditsAndCombosSetTypedOrSelected)
{
    int editChanges = 0;
    int comboChanges = 0;
    std::string comboTextSeen;
    dialog.WhenItemTextChanges(IDC_EDIT_PERIOD, [&] { ++editChanges; });
    // The handler reads the text back, which shows that the new text is already in place when the
    // notice comes.
    dialog.WhenItemTextChanges(IDC_COMBO_MESSAGE_DLC, [&] {
        ++comboChanges;
        comboTextSeen = dialog.ItemText(IDC_COMBO_MESSAGE_DLC);
    });
    dialog.SetItemText(IDC_EDIT_PERIOD, "50");
    EXPECT_EQ(editChanges, 1);
    // Puts the caret behind "50", so the typed 7 makes "507". The character is sent straight to
    // the control and needs no keyboard focus.
    SendMessageA(Item(IDC_EDIT_PERIOD), EM_SETSEL, 2, 2);
    SendMessageA(Item(IDC_EDIT_PERIOD), WM_CHAR, '7', 0); // typed
    EXPECT_EQ(editChanges, 2);
    EXPECT_EQ(dialog.ItemText(IDC_EDIT_PERIOD), "507");

    for (const char* entry : {"0", "1", "2"})
        dialog.ComboInsertString(IDC_COMBO_MESSAGE_DLC, -1, entry);
    dialog.ComboSetCurSel(IDC_COMBO_MESSAGE_DLC, 2);
    EXPECT_EQ(comboChanges, 1);
    EXPECT_EQ(comboTextSeen, "2");
    dialog.SetItemText(IDC_COMBO_MESSAGE_DLC, "1");
    EXPECT_EQ(comboChanges, 2);
    // A combo box with an edit has it as its child window, and typing goes there. With the caret
    // behind "1", the 5 makes "15".
    const HWND comboEdit = GetWindow(Item(IDC_COMBO_MESSAGE_DLC), GW_CHILD);
    SendMessageA(comboEdit, EM_SETSEL, 1, 1);
    SendMessageA(comboEdit, WM_CHAR, '5', 0); // typed in its edit
    EXPECT_EQ(comboChanges, 3);
    EXPECT_EQ(comboTextSeen, "15");

    int buttonChanges = 0;
    dialog.WhenItemTextChanges(IDC_BUTTON_OPEN, [&] { ++buttonChanges; });
    dialog.SetItemText(IDC_BUTTON_OPEN, "Go");
    EXPECT_EQ(buttonChanges, 0) << "a push button has no change notice";
}

TEST_F(Win32DialogTest, ComboSelectionIsTheEntryTheEditTextSelects)
{
    for (const char* entry : {"Standard", "Extended"})
        dialog.ComboInsertString(IDC_COMBO_MESSAGE_IDE, -1, entry);
    // Inserting at 0 moves the others down: First, Standard, Extended. Index 2 below is therefore
    // Extended, and Standard is found at 1.
    dialog.ComboInsertString(IDC_COMBO_MESSAGE_IDE, 0, "First");
    EXPECT_EQ(dialog.ComboCount(IDC_COMBO_MESSAGE_IDE), 3);
    EXPECT_EQ(dialog.ComboText(IDC_COMBO_MESSAGE_IDE, 0), "First");
    EXPECT_EQ(dialog.ComboText(IDC_COMBO_MESSAGE_IDE, 9), "");
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_COMBO_MESSAGE_IDE), -1);
    dialog.ComboSetCurSel(IDC_COMBO_MESSAGE_IDE, 2);
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_COMBO_MESSAGE_IDE), 2);
    dialog.SetItemText(IDC_COMBO_MESSAGE_IDE, "Standard");
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_COMBO_MESSAGE_IDE), 1);
    // The start of an entry is not enough: the selection follows the whole text.
    dialog.SetItemText(IDC_COMBO_MESSAGE_IDE, "Standar");
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_COMBO_MESSAGE_IDE), -1);
    dialog.ComboResetContent(IDC_COMBO_MESSAGE_IDE);
    EXPECT_EQ(dialog.ComboCount(IDC_COMBO_MESSAGE_IDE), 0);
}

TEST_F(Win32DialogTest, ListLinesKeepTheirOrderAndTheLastOneIsShownAfterTheHeldRepaint)
{
    for (int i = 0; i < 200; ++i)
        dialog.ListInsertString(IDC_LIST_LOG, -1, "line " + std::to_string(i));
    dialog.ListInsertString(IDC_LIST_LOG, 0, "first");
    dialog.ListDeleteString(IDC_LIST_LOG, 1);
    EXPECT_EQ(dialog.ListCount(IDC_LIST_LOG), 200);
    EXPECT_EQ(dialog.ListText(IDC_LIST_LOG, 0), "first");
    EXPECT_EQ(dialog.ListText(IDC_LIST_LOG, 199), "line 199");
    EXPECT_EQ(dialog.ListText(IDC_LIST_LOG, 200), "");
    // The repaint is held for a frame, then the list shows its end.
    const HWND list = Item(IDC_LIST_LOG);
    // The list must have scrolled by itself: a top index above 100 is far from the start, where a
    // list that was not scrolled would stay.
    ASSERT_TRUE(PumpUntil([&] { return SendMessageA(list, LB_GETTOPINDEX, 0, 0) > 100; }));
    dialog.ListResetContent(IDC_LIST_LOG);
    EXPECT_EQ(dialog.ListCount(IDC_LIST_LOG), 0);
}

// A field no one listens to is read back at once; the control itself gets its text with the log's
// held repaint. A field with a listener is written at once, so the listener is told.
TEST_F(Win32DialogTest, UnwatchedFieldTextsAreHeldForTheRepaintAndReadBackAtOnce)
{
    // Asks the control itself, past the dialog's ItemText, which already answers with a text still
    // being held.
    const auto controlText = [&](int id) {
        char text[64] = {};
        GetWindowTextA(Item(id), text, sizeof text);
        return std::string(text);
    };
    dialog.SetItemText(IDC_EDIT_TOTAL_RECEIVE, "42");
    EXPECT_EQ(dialog.ItemText(IDC_EDIT_TOTAL_RECEIVE), "42");
    // The control still has its earlier text, although the dialog has just answered "42".
    EXPECT_EQ(controlText(IDC_EDIT_TOTAL_RECEIVE), "0");
    ASSERT_TRUE(PumpUntil([&] { return controlText(IDC_EDIT_TOTAL_RECEIVE) == "42"; }));

    int changes = 0;
    dialog.SetItemText(IDC_EDIT_PERIOD, "7");
    dialog.WhenItemTextChanges(IDC_EDIT_PERIOD, [&] { ++changes; });
    EXPECT_EQ(controlText(IDC_EDIT_PERIOD), "7"); // a held text goes out before anyone listens
    dialog.SetItemText(IDC_EDIT_PERIOD, "8");
    EXPECT_EQ(controlText(IDC_EDIT_PERIOD), "8");
    // One change, not two: the held "7" was written before the listener was in place and is not
    // reported to it.
    EXPECT_EQ(changes, 1);
}

// Windows makes WM_TIMER only while no posted message waits: under a flood of messages the held
// changes are still shown, by the dialog itself once the frame is over.
TEST_F(Win32DialogTest, HeldChangesAreShownWhilePostedMessagesNeverStop)
{
    const HWND list = Item(IDC_LIST_LOG);
    for (int i = 0; i < 50; ++i)
        dialog.ListInsertString(IDC_LIST_LOG, -1, "line " + std::to_string(i));
    dialog.SetItemText(IDC_EDIT_TOTAL_RECEIVE, "50");
    // Both kinds of held change have to arrive: the list scrolled to its end and the field's text
    // in the control.
    const auto shown = [&] {
        char text[16] = {};
        GetWindowTextA(Item(IDC_EDIT_TOTAL_RECEIVE), text, sizeof text);
        return SendMessageA(list, LB_GETTOPINDEX, 0, 0) > 10 && std::string(text) == "50";
    };
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    // The first message of the flood. WM_NULL does nothing when handled, so the changes can't be
    // shown by its own effect.
    PostMessageA(Window(), WM_NULL, 0, 0);
    while (!shown() && std::chrono::steady_clock::now() < giveUp) {
        MSG message{};
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            break; // the queue ran dry: no longer a flood
        if (message.message == WM_NULL)
            PostMessageA(Window(), WM_NULL, 0, 0); // the next one waits before this one is handled
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(shown());
}

// The hand-off's wake-ups go to a window of their own, not to the dialog: what their handler
// changes is still shown once the frame is over while they never stop.
TEST_F(Win32DialogTest, HeldChangesAreShownWhileWakeUpsNeverStop)
{
    const HWND list = Item(IDC_LIST_LOG);
    int lines = 0;
    std::unique_ptr<platform::WindowWakeUp> wakeUp;
    // The variable is declared before this assignment because the handler uses it to wake itself
    // again. Each run adds a line, so the list keeps changing while the frame is awaited.
    wakeUp = dialog.MakeWakeUp([&] {
        dialog.ListInsertString(IDC_LIST_LOG, -1, "line " + std::to_string(lines++));
        wakeUp->Wake(); // the next one is posted before this one is over
    });
    wakeUp->Wake();
    const auto shown = [&] { return SendMessageA(list, LB_GETTOPINDEX, 0, 0) > 10; };
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!shown() && std::chrono::steady_clock::now() < giveUp) {
        MSG message{};
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            break; // the queue ran dry: no longer a flood
        DispatchMessageA(&message);
    }
    // A wake-up can still be posted here; destroying the object keeps its handler from running
    // again.
    wakeUp.reset();
    EXPECT_TRUE(shown());
}

TEST_F(Win32DialogTest, EnablingByIdChangesOnlyThatControl)
{
    dialog.EnableItem(IDC_BUTTON_SEND, false);
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_BUTTON_SEND));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BUTTON_SEND)));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_BUTTON_OPEN));
    dialog.EnableItem(IDC_BUTTON_SEND, true);
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_BUTTON_SEND));
    // An ID without a control reads as disabled.
    EXPECT_FALSE(dialog.IsItemEnabled(4242));
}

TEST_F(Win32DialogTest, TimerPeriodsAreClampedLikeWindowsTimers)
{
    // Pairs of the period asked for and the one used. Below 10 ms it is raised, so 9 gives 10;
    // above 0x7FFFFFFF it is lowered, so 0xFFFFFFFF does not turn negative as an int.
    const std::pair<uint32_t, int> cases[] = {{0, 10}, {9, 10}, {10, 10}, {1000, 1000}, {0x7FFFFFFF, 0x7FFFFFFF}, {0xFFFFFFFF, 0x7FFFFFFF}};
    for (const auto& [asked, used] : cases) {
        // The same timer ID is set again each time, so the new period must replace the one before.
        dialog.SetTimer(1, asked);
        EXPECT_EQ(dialog.TimerPeriod(1), used) << asked;
    }
    dialog.KillTimer(1);
    EXPECT_FALSE(dialog.IsTimerActive(1));
    EXPECT_EQ(dialog.TimerPeriod(1), 0);
}

TEST_F(Win32DialogTest, TimerTicksCallOnTimerWithTheirIdUntilKilled)
{
    dialog.SetTimer(3, 10);
    ASSERT_TRUE(PumpUntil([&] { return dialog.ticks.size() >= 3; }));
    dialog.KillTimer(3);
    const std::size_t ticked = dialog.ticks.size();
    // Long enough for about ten more ticks of a 10 ms timer, had it not been killed.
    Pump(100ms);
    EXPECT_EQ(dialog.ticks.size(), ticked);
    // With parentheses the vector holds `ticked` copies of 3: each tick came with the timer's own
    // ID.
    EXPECT_EQ(dialog.ticks, std::vector<int>(ticked, 3));
}

TEST_F(Win32DialogTest, MessageBoxGoesToTheHookWithTheProgramNameAsCaption)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    // The hook is shared by the whole program and refers to a local vector, so it is removed right
    // after the call, before an assertion can leave the test.
    platform::SetMessageBoxHook([&](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); });
    dialog.MessageBox("Connect to CAN BUS device failed!!!");
    platform::SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "windows_window_tests");
    EXPECT_EQ(boxes[0].second, "Connect to CAN BUS device failed!!!");
}

TEST_F(Win32DialogTest, SystemMenuEntriesSendTheirCommands)
{
    dialog.AppendSystemMenuItem(IDM_ABOUTBOX, "");
    // Looking an entry up by command gives the first with that ID, so the text check below would
    // fail if the empty text had added an entry under it.
    dialog.AppendSystemMenuItem(IDM_ABOUTBOX, "&About QDM2600_BEX_CAN_Utility...");
    // FALSE gives the window's own copy of the menu with its added entries; TRUE would reset it.
    const HMENU menu = GetSystemMenu(Window(), FALSE);
    char text[64] = {};
    GetMenuStringA(menu, IDM_ABOUTBOX, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&About QDM2600_BEX_CAN_Utility...");
    SendMessageA(Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(dialog.sysCommands, std::vector<int>{IDM_ABOUTBOX});
}

TEST_F(Win32DialogTest, ButtonClicksAndF1ReachOnCommand)
{
    // Sent, not posted: the click is handled before the call returns, so its command stands first
    // in the list.
    SendMessageA(Item(IDC_BUTTON_SEND), BM_CLICK, 0, 0);
    // SendInput gives its keys to whatever has the keyboard focus, so the window must be in front
    // and one of its controls focused.
    SetForegroundWindow(Window());
    SetFocus(Item(IDC_EDIT_PERIOD));
    // F1 as the keyboard gives it: the system turns the key into WM_HELP.
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    // The keys arrive through the queue, so messages must run before the help command can be seen.
    ASSERT_TRUE(PumpUntil([&] { return dialog.commands.size() >= 2; }));
    EXPECT_EQ(dialog.commands, (std::vector<int>{IDC_BUTTON_SEND, platform::kCommandHelp}));
    EXPECT_NE(dialog.Handle(), nullptr) << "help leaves the window open";
}

TEST_F(Win32DialogTest, EscCancelsAndDestroysTheWindowOnce)
{
    SetFocus(Item(IDC_EDIT_PERIOD));
    // Posted, because the dialog keys are picked out by the message loop; a message sent straight
    // to the edit would pass it by.
    PostMessageA(Item(IDC_EDIT_PERIOD), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsDestroyed(); }));
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
    // A second destroy must do nothing: the count below stays at one.
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.destroyed, 1);
}

TEST_F(Win32DialogTest, AWakeUpFromAnyThreadRunsItsHandlerOnTheWindowThread)
{
    const DWORD windowThread = GetCurrentThreadId();
    // Atomic because a handler run on the wrong thread, which is what the test looks for, would
    // write them while this thread reads.
    std::atomic<int> runs{0};
    std::atomic<int> offThread{0};
    const auto wakeUp = dialog.MakeWakeUp([&] {
        ++runs;
        if (GetCurrentThreadId() != windowThread)
            ++offThread;
    });
    std::thread waker([&] { wakeUp->Wake(); });
    // The window thread runs no messages while it joins, so Wake must return without waiting for
    // the handler, or both threads would hang.
    waker.join();
    ASSERT_TRUE(PumpUntil([&] { return runs.load() >= 1; }));
    EXPECT_EQ(offThread.load(), 0);
}

TEST_F(Win32DialogTest, AWakeUpLaterRunsOnceAfterItsDelay)
{
    int runs = 0;
    const auto wakeUp = dialog.MakeWakeUp([&] { ++runs; });
    const auto asked = std::chrono::steady_clock::now();
    wakeUp->WakeAfter(30ms);
    ASSERT_TRUE(PumpUntil([&] { return runs == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 20ms); // not much before it: timers round
    // More than three further delays pass, so a timer that repeats would be caught.
    Pump(100ms);
    EXPECT_EQ(runs, 1);
}

TEST_F(Win32DialogTest, AWakeUpDestroyedBeforeItsMessageArrivesRunsNothing)
{
    bool ran = false;
    auto wakeUp = dialog.MakeWakeUp([&] { ran = true; });
    wakeUp->Wake();
    // Leaves both kinds pending, the message and the delayed one, so that the reset has to cancel
    // both. The wait below outlasts the 10 ms.
    wakeUp->WakeAfter(10ms);
    wakeUp.reset();
    Pump(50ms);
    EXPECT_FALSE(ran);
}

TEST(Win32DialogModal, AModalWindowDisablesItsOwnerAndReturnsItsResult)
{
    RecordingDialog owner;
    owner.Create();
    const HWND ownerWindow = static_cast<HWND>(owner.Handle());
    RecordingDialog about(AboutBoxTemplate(), &owner);
    // Starts as true so that the test fails if the handler never runs.
    bool ownerEnabledWhileModal = true;
    std::unique_ptr<platform::WindowWakeUp> wakeUp;
    // DoModal returns only after the dialog is ended, so the ending is arranged beforehand: the
    // wake-up posted while the window initialises is handled in the modal loop, with the owner
    // already disabled.
    about.onInit = [&] {
        wakeUp = about.MakeWakeUp([&] {
            ownerEnabledWhileModal = IsWindowEnabled(ownerWindow) != FALSE;
            about.EndDialog(7);
        });
        wakeUp->Wake();
    };
    EXPECT_EQ(about.DoModal(), 7);
    EXPECT_FALSE(ownerEnabledWhileModal);
    EXPECT_TRUE(IsWindowEnabled(ownerWindow));
    EXPECT_EQ(about.destroyed, 1);
}

TEST(Win32DialogModal, TheModalLoopHookSeesTheCreatedWindowInsteadOfBlocking)
{
    RecordingDialog about(AboutBoxTemplate());
    bool sawWindow = false;
    // The hook stands in for the modal loop, so DoModal returns without anyone ending the dialog.
    // It is static, and is cleared afterwards so that later modal windows run their own loop.
    platform::Dialog::SetModalLoopHook([&](platform::Dialog& shown) { sawWindow = shown.Handle() != nullptr; });
    about.DoModal();
    platform::Dialog::SetModalLoopHook({});
    EXPECT_TRUE(sawWindow);
    // The window is destroyed as after a real loop, exactly once.
    EXPECT_EQ(about.destroyed, 1);
}

} // namespace
