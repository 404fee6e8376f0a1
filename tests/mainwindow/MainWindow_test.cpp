// The main window by control ID on either back end: its entries, start texts and button states,
// the library version line and box, the About box from the system commands and blocking the main
// window while open, the routing of the buttons and timer 1.
#include "res/resource.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The caption expected in modalWindows and OpenModalWindows() whenever the About box is the one
// window shown.
const std::string kAboutCaption = "About QDM2600_BEX_CAN_Utility";

TEST_F(MainWindowTest, CombosHoldTheirEntriesAndShowTheirDefaults)
{
    CreateWindow();
    struct Combo {
        int id;
        Lines entries;
        int defaultIndex;
    };
    // The IDs are written out as numbers, so a renumbered control fails here. Entry texts must
    // match to the space, padding included.
    const Combo combos[] = {
        {1000, {"CAN1", "CAN2"}, 0},
        {1003,
         {"12.5  kbps", "16    kbps", "20    kbps", "25    kbps", "31.25 kbps", "40    kbps", "50    kbps", "62.5  kbps",
          "80    kbps", "100   kbps", "125   kbps", "200   kbps", "250   kbps", "400   kbps", "500   kbps", "1     Mbps"},
         12},
        {1008, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}, 0},
        {1009, {"Data", "Remote"}, 0},
        {1010, {"Standard", "Extended"}, 1},
        {1011, {"Disable", "Enable"}, 1},
        {1018, {"Standard (11bit ID)", "Extended (29bit ID)"}, 0},
        {1019, {"Data", "Remote"}, 0},
        {1020, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, 8},
    };
    for (const Combo& combo : combos) {
        // An ASSERT, because with a wrong count the loop below could ask the combo for entries it
        // does not have.
        ASSERT_EQ(window->ComboCount(combo.id), static_cast<int>(combo.entries.size())) << combo.id;
        for (std::size_t i = 0; i < combo.entries.size(); ++i)
            EXPECT_EQ(window->ComboText(combo.id, static_cast<int>(i)), combo.entries[i]) << combo.id << " entry " << i;
        // Index and shown text are checked apart: combo 1003 must have index 12 selected and show
        // entry 12, "250   kbps".
        EXPECT_EQ(window->ComboGetCurSel(combo.id), combo.defaultIndex) << combo.id;
        EXPECT_EQ(window->ItemText(combo.id), combo.entries[static_cast<std::size_t>(combo.defaultIndex)]) << combo.id;
    }
}

TEST_F(MainWindowTest, FieldsAndButtonsShowTheirStartTexts)
{
    CreateWindow();
    const std::pair<int, std::string> texts[] = {
        {1017, "7FF"}, {1021, "19"}, {1022, "20"}, {1023, "3A"}, {1024, "4B"}, {1025, "5C"}, {1026, "6D"},
        {1027, "7E"},  {1028, "8F"}, {1012, "00000000"}, {1014, "00000000"}, {1030, "1000"}, {1032, ""},
        {1036, ""},    {1013, "0"},  {1015, "0"},  {1034, "0"},
        {1001, "Open"}, {1002, "Close"}, {1004, "Set"}, {1005, "Stop Transmit"}, {1006, "Clear receive FIFO"},
        {1007, "Get CAN error code"}, {1016, "Set"}, {1029, "Send"}, {1031, "Auto Send"}, {1035, "Clear"},
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(window->ItemText(id), text) << id;
}

TEST_F(MainWindowTest, StartsDisconnectedWithOpenAndClearUsable)
{
    CreateWindow();
    EXPECT_TRUE(window->IsItemEnabled(1001));
    EXPECT_TRUE(window->IsItemEnabled(1035));
    for (int id : kConnectionBound)
        EXPECT_FALSE(window->IsItemEnabled(id)) << id;
    // Whatever remains in the tab order besides Open, Clear and the connection-bound controls must
    // be usable from the start. A control added to kTabOrder that starts disabled therefore has to
    // be in kConnectionBound as well, or this loop fails.
    for (int id : kTabOrder)
        if (id != 1001 && id != 1035 && std::find(kConnectionBound.begin(), kConnectionBound.end(), id) == kConnectionBound.end()) {
            EXPECT_TRUE(window->IsItemEnabled(id)) << id;
        }
}

TEST_F(MainWindowTest, LibraryVersionIsTheFirstLogLineAndOnlyOneOtherThan13RaisesTheBox)
{
    struct Case {
        int major, minor;
        std::string line;
        bool box;
    };
    // 1.0 catches a check of the major number alone, 2.3 a check of the minor alone, and 1.30 a
    // comparison by text prefix or as a decimal fraction.
    const Case cases[] = {
        {1, 3, "DLL ver 1.3", false},
        {1, 0, "DLL ver 1.0", true},
        {0, 0, "DLL ver 0.0", true},
        {2, 3, "DLL ver 2.3", true},
        {1, 30, "DLL ver 1.30", true},
    };
    for (const Case& c : cases) {
        // One fake serves every case, so the boxes are emptied and the version calls are compared
        // with the count taken just before. The version has to be set before CreateWindow, which
        // is when the window asks for it.
        shownBoxes.clear();
        fake.versionMajor = c.major;
        fake.versionMinor = c.minor;
        const int callsBefore = fake.versionCalls;
        CreateWindow();
        EXPECT_EQ(fake.versionCalls, callsBefore + 1);
        ASSERT_EQ(window->ListCount(IDC_LIST_LOG), 1) << c.line;
        EXPECT_EQ(window->ListText(IDC_LIST_LOG, 0), c.line);
        if (!c.box) {
            EXPECT_TRUE(shownBoxes.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(shownBoxes.size(), 1u) << c.line;
        EXPECT_EQ(shownBoxes[0].caption, TEST_PROGRAM_NAME); // the program file's name
        EXPECT_EQ(shownBoxes[0].text, "Version of QDM2600_BEX_CAN.dll must be 1.3!!!");
        EXPECT_EQ(shownBoxes[0].logLinesWhenShown, 1); // the line comes first
    }
}

TEST_F(MainWindowTest, SystemCommands16To31OpenTheAboutBox)
{
    CreateWindow();
    // The range is what remains when the low four bits are ignored: 17 and 31 both reduce to 16,
    // while 15 reduces to 0 and 32 stays 32. 48 also contains the bit for 16, so testing that bit
    // alone would wrongly open the box.
    const std::pair<int, bool> cases[] = {
        {16, true}, {17, true}, {31, true}, {32, false}, {0, false}, {15, false}, {48, false},
    };
    for (const auto& [command, opens] : cases) {
        // Emptied for each command, so the comparison sees only what this one opened; a command
        // outside the range must leave the list empty.
        modalWindows.clear();
        window->SysCommand(command);
        EXPECT_EQ(modalWindows, opens ? Lines{kAboutCaption} : Lines{}) << command;
        EXPECT_FALSE(window->IsDestroyed()) << command;
    }
}

TEST_F(MainWindowTest, HelpShowsTheAboutBox)
{
    CreateWindow();
    window->Command(platform::kCommandHelp);
    EXPECT_EQ(modalWindows, Lines{kAboutCaption});
    EXPECT_FALSE(window->IsDestroyed());
}

// While the About box is open the main window takes no input: a click on Close does nothing and
// the connection stays open. Once OK has ended the box, the window takes clicks again.
TEST_F(MainWindowTest, TheAboutBoxBlocksTheMainWindowWhileItIsOpen)
{
    platform::Dialog::SetModalLoopHook({}); // a real modal loop
    CreateWindow();
    OpenConnection();
    Lines openWhileShown;
    bool blockedWhileShown = false;
    // Starts at -1 so that a callback that never ran is not mistaken for one that saw no
    // disconnect.
    int disconnectsWhileShown = -1;
    // Queued before the box opens, because SysCommand does not return until the box has ended; the
    // callback runs inside the box's own loop. It stores what it sees in locals for checking
    // afterwards, and must finish with EndModalWindows so that SysCommand can return.
    RunFromMessageLoop([&] {
        openWhileShown = OpenModalWindows();
        blockedWhileShown = TakesNoInput(*window);
        Click(IDC_BUTTON_CLOSE);
        disconnectsWhileShown = fake.disconnectCalls;
        EndModalWindows();
    });
    // Has to exist before the modal call. If it fired, the box was not ended by the callback
    // above, and the checks below would prove nothing.
    const ModalLoopGuard guard;
    window->SysCommand(IDM_ABOUTBOX);
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(openWhileShown, Lines{kAboutCaption});
    EXPECT_TRUE(blockedWhileShown);
    EXPECT_EQ(disconnectsWhileShown, 0);
    EXPECT_TRUE(OpenModalWindows().empty());
    EXPECT_FALSE(TakesNoInput(*window));
    EXPECT_TRUE(window->IsItemEnabled(IDC_BUTTON_CLOSE)); // still connected
    Click(IDC_BUTTON_CLOSE);
    // Exactly one disconnect in total: the click made while the box was open was dropped, not kept
    // and delivered later.
    EXPECT_EQ(fake.disconnectCalls, 1);
}

// --- the event table ----------------------------------------------------------------------------

TEST_F(MainWindowTest, EachButtonReachesItsLibraryCall)
{
    CreateWindow();
    struct Route {
        int button;
        std::function<int()> calls;
    };
    // The order matters: the first six commands run before any connection is opened, and Open
    // comes before Close.
    const Route routes[] = {
        {1004, [&] { return static_cast<int>(fake.speedCodes.size()); }},
        {1016, [&] { return static_cast<int>(fake.filterRecords.size()); }},
        {1005, [&] { return fake.stopTransmitCalls; }},
        {1006, [&] { return fake.clearFifoCalls; }},
        {1007, [&] { return fake.errorCodeCalls; }},
        {1029, [&] { return static_cast<int>(fake.sentRecords.size()); }},
        {1001, [&] { return static_cast<int>(fake.connectChannels.size()); }},
        {1002, [&] { return fake.disconnectCalls; }},
    };
    for (const Route& route : routes) {
        // Compared with the count just before the command, so calls caused by earlier routes do
        // not matter, and a button that calls the library twice fails.
        const int before = route.calls();
        window->Command(route.button);
        EXPECT_EQ(route.calls(), before + 1) << route.button;
    }
}

TEST_F(MainWindowTest, ClearEmptiesTheLog)
{
    CreateWindow();
    // Makes sure there is a line to remove, the library version line; otherwise an empty log would
    // prove nothing.
    ASSERT_EQ(window->ListCount(IDC_LIST_LOG), 1);
    Click(IDC_BUTTON_CLEAR);
    EXPECT_EQ(window->ListCount(IDC_LIST_LOG), 0);
}

TEST_F(MainWindowTest, TimerOneSendsTheFrameAndOtherTimersDoNot)
{
    CreateWindow();
    // At 10 ms about six ticks of timer 2 fall due within the 60 ms, and none may send. It is
    // killed before timer 1 starts, so later sends can only come from timer 1.
    window->SetTimer(2, 10);
    ProcessEventsFor(60ms);
    window->KillTimer(2);
    EXPECT_TRUE(fake.sentRecords.empty());
    window->SetTimer(kAutoSendTimerId, 10);
    // Two sends show that the timer repeats; one could come from a single shot.
    EXPECT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() >= 2; }));
    window->KillTimer(kAutoSendTimerId);
}

TEST_F(MainWindowTest, CloseAlsoStopsThePeriodicSend)
{
    CreateWindow();
    OpenConnection();
    Click(IDC_BUTTON_AUTO_SEND);
    // Without this the checks after Close would also pass if the periodic send had never started.
    ASSERT_TRUE(window->Sender().AutoSendActive());
    ASSERT_EQ(window->ItemText(IDC_BUTTON_AUTO_SEND), "Stop Send");
    Click(IDC_BUTTON_CLOSE);
    EXPECT_FALSE(window->Sender().AutoSendActive());
    // A stopped sender reports a period of 0, not the last one used.
    EXPECT_EQ(window->Sender().AutoSendPeriod().count(), 0);
    EXPECT_EQ(window->ItemText(IDC_BUTTON_AUTO_SEND), "Auto Send");
}

} // namespace
