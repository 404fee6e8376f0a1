// The Win32 back end's dialog beyond the contract both back ends keep (tests/dialog/Dialog_test.cpp),
// under Wine: one change notice per change, held changes shown while posted messages never stop,
// a click painted as its command returns, the system menu, and Esc destroying a window outside a
// modal loop.
#include "platform/win32/DialogWindow.h"
#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/RecordingDialog.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef MessageBox

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the thread's messages, the dialog keys included, until `done` or the timeout.
template <typename Predicate>
bool PumpUntil(Predicate done, std::chrono::milliseconds timeout = 10s)
{
    return ProcessEventsUntil(done, timeout);
}

class Win32DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.Create();
        ASSERT_NE(platform::WindowHandle(dialog), nullptr);
    }
    HWND Window() const { return static_cast<HWND>(platform::WindowHandle(dialog)); }
    HWND Item(int id) const { return GetDlgItem(Window(), id); }

    test_window::RecordingDialog dialog{nullptr, MainWindowTemplate()};
};

TEST_F(Win32DialogTest, ChangeNoticesComeOnceForEachChange)
{
    int editChanges = 0;
    int comboChanges = 0;
    std::string comboTextSeen;
    dialog.WhenItemTextChanges(IDC_EDIT_PERIOD, [&] { ++editChanges; });
    dialog.WhenItemTextChanges(IDC_COMBO_MESSAGE_DLC, [&] {
        ++comboChanges;
        comboTextSeen = dialog.ItemText(IDC_COMBO_MESSAGE_DLC);
    });
    dialog.SetItemText(IDC_EDIT_PERIOD, "50");
    EXPECT_EQ(editChanges, 1);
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

// Windows makes WM_TIMER only while no posted message waits: under a flood of messages the held
// changes are still shown, by the dialog itself once the frame is over.
TEST_F(Win32DialogTest, HeldChangesAreShownWhilePostedMessagesNeverStop)
{
    const HWND list = Item(IDC_LIST_LOG);
    for (int i = 0; i < 50; ++i)
        dialog.ListInsertString(IDC_LIST_LOG, -1, "line " + std::to_string(i));
    dialog.SetItemText(IDC_EDIT_TOTAL_RECEIVE, "50");
    const auto shown = [&] {
        char text[16] = {};
        GetWindowTextA(Item(IDC_EDIT_TOTAL_RECEIVE), text, sizeof text);
        return SendMessageA(list, LB_GETTOPINDEX, 0, 0) > 10 && std::string(text) == "50";
    };
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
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

// Windows paints only once no message waits, which a flood never leaves: what a click changes is
// painted by the dialog itself as the command returns, with what was held before it.
TEST_F(Win32DialogTest, WhatAClickChangesIsPaintedAsItsCommandReturns)
{
    const auto text = [&](int id) {
        char buffer[16] = {};
        GetWindowTextA(Item(id), buffer, sizeof buffer);
        return std::string(buffer);
    };
    const auto painted = [&](int id) { return GetUpdateRect(Item(id), nullptr, FALSE) == FALSE; };
    UpdateWindow(Window()); // nothing waits to be painted
    dialog.onCommand = [&](int id) {
        if (id == IDC_BUTTON_SEND)
            dialog.SetItemText(IDC_EDIT_STATUS, "clicked");
    };
    dialog.SetItemText(IDC_EDIT_TOTAL_RECEIVE, "50"); // starts a frame
    ASSERT_NE(text(IDC_EDIT_TOTAL_RECEIVE), "50");
    // No message is handled meanwhile, as in a flood.
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SEND, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_BUTTON_SEND)));
    EXPECT_EQ(text(IDC_EDIT_STATUS), "clicked");
    EXPECT_EQ(text(IDC_EDIT_TOTAL_RECEIVE), "50");
    EXPECT_TRUE(painted(IDC_EDIT_STATUS));
    EXPECT_TRUE(painted(IDC_EDIT_TOTAL_RECEIVE));
}

TEST_F(Win32DialogTest, SystemMenuEntriesSendTheirCommands)
{
    dialog.AppendSystemMenuItem(IDM_ABOUTBOX, "");
    dialog.AppendSystemMenuItem(IDM_ABOUTBOX, "&About QDM2600_BEX_CAN_Utility...");
    const HMENU menu = GetSystemMenu(Window(), FALSE);
    char text[64] = {};
    GetMenuStringA(menu, IDM_ABOUTBOX, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&About QDM2600_BEX_CAN_Utility...");
    SendMessageA(Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(dialog.sysCommands, std::vector<int>{IDM_ABOUTBOX});
}

// Outside a modal loop the end of a window is its destruction, as EndDialog leaves a modeless one.
TEST_F(Win32DialogTest, EscCancelsAndDestroysTheWindowOnce)
{
    SetFocus(Item(IDC_EDIT_PERIOD));
    PostMessageA(Item(IDC_EDIT_PERIOD), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsDestroyed(); }));
    EXPECT_EQ(dialog.commands, std::vector<int>{platform::kCommandCancel});
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.destroyCalls, 1);
}

} // namespace
