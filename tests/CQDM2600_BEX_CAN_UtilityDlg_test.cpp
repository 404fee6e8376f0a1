// The main window right after start: controls, entries, defaults, tab order and button states;
// the library version line and box; the About box from the system menu and Help; the routing of
// buttons and timer 1; closing with Esc.
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include "res/resource.h"
#include "tests/support/DialogProbe.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/KeptWorkers.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Every control with an ID, in the order of the table (which is the tab order).
const std::vector<int> kTabOrder{
    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1014, 1016, 1017, 1018, 1019,
    1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1013, 1015, 1034, 1035, 1036,
};
const std::vector<int> kConnectionBound{1002, 1004, 1005, 1006, 1007, 1016, 1029, 1031};

struct Box {
    std::string caption;
    std::string text;
    int logLinesWhenShown;
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        platform::SetMessageBoxHook([this](const std::string& caption, const std::string& text) {
            boxes.push_back({caption, text, window ? window->ListCount(IDC_LIST_LOG) : -1});
        });
        platform::Dialog::SetModalLoopHook([this](platform::Dialog& shown) {
            modalWindows.push_back(shown.windowTitle());
            shown.EndDialog(platform::kCommandOk);
        });
    }
    ~MainWindowTest() override
    {
        fake.Shutdown();
        window.reset();
        ExpectWorkersEnd(workers);
        platform::SetMessageBoxHook({});
        platform::Dialog::SetModalLoopHook({});
    }
    void Start()
    {
        window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(fake.Api());
        KeepWorkers(*window, workers);
        window->Create();
    }

    FakeAdapter fake;
    std::vector<Box> boxes;
    std::vector<QString> modalWindows;
    std::unique_ptr<CQDM2600_BEX_CAN_UtilityDlg> window;
    Workers workers;
};

TEST_F(MainWindowTest, EveryControlSitsAtItsRect)
{
    Start();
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
    const platform::DialogUnits& units = window->Units();
    EXPECT_EQ(window->size(), QSize(units.X(450), units.Y(282)));
    EXPECT_EQ(window->windowTitle(), "QDM2600_BEX_CAN_Utility");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    for (const Placed& p : placed) {
        const QRect expected = units.ToPixels(p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height());
        const QRect actual = window->Item(p.id)->geometry();
        const bool combo = window->ComboCount(p.id) > 0;
        EXPECT_EQ(actual.topLeft(), expected.topLeft()) << p.id;
        EXPECT_EQ(actual.width(), expected.width()) << p.id;
        if (!combo) {
            EXPECT_EQ(actual.height(), expected.height()) << p.id;
        }
    }
}

TEST_F(MainWindowTest, EveryLabelAndFrameSitsAtItsRectWithItsText)
{
    Start();
    const std::pair<QString, QRect> statics[] = {
        {"CAN Speed ", {11, 35, 39, 8}},          {"Number", {11, 69, 26, 8}},        {"Mask ID", {128, 69, 26, 8}},
        {"Activation", {331, 69, 33, 8}},         {"DLC", {12, 128, 14, 8}},          {"Data (0x00 ~ 0xFF)", {55, 128, 65, 8}},
        {"ms", {376, 118, 10, 8}},                {"Total Send :", {380, 152, 40, 8}}, {"Total Send (Error) :", {380, 184, 63, 8}},
        {"Total Receive :", {380, 216, 49, 8}},   {"Firmware ver :", {168, 10, 48, 8}}, {"Filter", {7, 51, 436, 40}},
        {"Message", {7, 95, 313, 49}},            {"Auto Send Message", {325, 95, 118, 49}},
    };
    const platform::DialogUnits& units = window->Units();
    for (const auto& [text, rect] : statics)
        EXPECT_EQ(StaticGeometry(*window, text), units.ToPixels(rect.x(), rect.y(), rect.width(), rect.height()))
            << text.toStdString();
}

TEST_F(MainWindowTest, CombosHoldTheirEntriesAndShowTheirDefaults)
{
    Start();
    struct Combo {
        int id;
        std::vector<std::string> entries;
        int defaultIndex;
    };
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
        ASSERT_EQ(window->ComboCount(combo.id), static_cast<int>(combo.entries.size())) << combo.id;
        for (std::size_t i = 0; i < combo.entries.size(); ++i)
            EXPECT_EQ(window->ComboText(combo.id, static_cast<int>(i)), combo.entries[i]) << combo.id << " entry " << i;
        EXPECT_EQ(window->ComboGetCurSel(combo.id), combo.defaultIndex) << combo.id;
        EXPECT_EQ(window->ItemText(combo.id), combo.entries[static_cast<std::size_t>(combo.defaultIndex)]) << combo.id;
    }
}

TEST_F(MainWindowTest, FieldsAndButtonsShowTheirStartTexts)
{
    Start();
    const std::pair<int, std::string> texts[] = {
        {1017, "7FF"}, {1021, "19"}, {1022, "20"}, {1023, "3A"}, {1024, "4B"}, {1025, "5C"}, {1026, "6D"},
        {1027, "7E"},  {1028, "8F"}, {1012, "00000000"}, {1014, "00000000"}, {1030, "1000"}, {1032, ""},
        {1036, ""},    {1013, "0"},  {1015, "0"},  {1034, "0"},
        {1001, "Open"}, {1002, "Close"}, {1004, "Set"}, {1005, "Stop Transmit"}, {1006, "Clear receive FIFO"},
        {1007, "Get CAN error code"}, {1016, "Set"}, {1029, "Send"}, {1031, "Auto Send"}, {1035, "Clear"},
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(window->ItemText(id), text) << id;
    EXPECT_TRUE(qobject_cast<QLineEdit*>(window->Item(1036))->isReadOnly());
    EXPECT_FALSE(qobject_cast<QLineEdit*>(window->Item(1017))->isReadOnly());
}

TEST_F(MainWindowTest, StartsDisconnectedWithOpenAndClearUsable)
{
    Start();
    EXPECT_TRUE(window->IsItemEnabled(1001));
    EXPECT_TRUE(window->IsItemEnabled(1035));
    for (int id : kConnectionBound)
        EXPECT_FALSE(window->IsItemEnabled(id)) << id;
    for (int id : kTabOrder)
        if (id != 1001 && id != 1035 && std::find(kConnectionBound.begin(), kConnectionBound.end(), id) == kConnectionBound.end()) {
            EXPECT_TRUE(window->IsItemEnabled(id)) << id;
        }
}

TEST_F(MainWindowTest, TabOrderIsTheTablesAndTheChannelComboHasTheFocus)
{
    Start();
    EXPECT_EQ(TabOrderIds(*window, kTabOrder), kTabOrder);
    EXPECT_EQ(ControlIdOf(*window, window->focusWidget(), kTabOrder), 1000);
}

TEST_F(MainWindowTest, LibraryVersionIsTheFirstLogLineAndOnlyOneOtherThan13RaisesTheBox)
{
    struct Case {
        int major, minor;
        std::string line;
        bool box;
    };
    const Case cases[] = {
        {1, 3, "DLL ver 1.3", false},
        {1, 0, "DLL ver 1.0", true},
        {0, 0, "DLL ver 0.0", true},
        {2, 3, "DLL ver 2.3", true},
        {1, 30, "DLL ver 1.30", true},
    };
    for (const Case& c : cases) {
        boxes.clear();
        fake.versionMajor = c.major;
        fake.versionMinor = c.minor;
        const int callsBefore = fake.versionCalls;
        Start();
        EXPECT_EQ(fake.versionCalls, callsBefore + 1);
        ASSERT_EQ(window->ListCount(IDC_LIST_LOG), 1) << c.line;
        EXPECT_EQ(window->ListText(IDC_LIST_LOG, 0), c.line);
        if (!c.box) {
            EXPECT_TRUE(boxes.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.line;
        EXPECT_EQ(boxes[0].caption, "utility_tests"); // the program file's name
        EXPECT_EQ(boxes[0].text, "Version of QDM2600_BEX_CAN.dll must be 1.3!!!");
        EXPECT_EQ(boxes[0].logLinesWhenShown, 1); // the line comes first
    }
}

TEST_F(MainWindowTest, SystemCommands16To31OpenTheAboutBox)
{
    Start();
    const std::pair<int, bool> cases[] = {
        {16, true}, {17, true}, {31, true}, {32, false}, {0, false}, {15, false}, {48, false},
    };
    for (const auto& [command, opens] : cases) {
        modalWindows.clear();
        window->SysCommand(command);
        EXPECT_EQ(modalWindows, opens ? std::vector<QString>{"About QDM2600_BEX_CAN_Utility"} : std::vector<QString>{})
            << command;
        EXPECT_TRUE(window->isVisible()) << command;
    }
}

TEST_F(MainWindowTest, SystemMenuEndsWithASeparatorAndTheAboutEntry)
{
    Start();
    const QList<QAction*> actions = window->SystemMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About QDM2600_BEX_CAN_Utility...");
    actions.back()->trigger();
    EXPECT_EQ(modalWindows, std::vector<QString>{"About QDM2600_BEX_CAN_Utility"});
}

TEST_F(MainWindowTest, HelpShowsTheAboutBox)
{
    Start();
    QTest::keyClick(window->focusWidget(), Qt::Key_F1);
    EXPECT_EQ(modalWindows, std::vector<QString>{"About QDM2600_BEX_CAN_Utility"});
    EXPECT_TRUE(window->isVisible());
}

std::vector<platform::Dialog*> VisibleAboutBoxes()
{
    std::vector<platform::Dialog*> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<platform::Dialog*>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == "About QDM2600_BEX_CAN_Utility")
            shown.push_back(dialog);
    }
    return shown;
}

// With the About box open, Close and F1 on the main window do nothing: the connection stays
// open and no second box opens.
TEST_F(MainWindowTest, TheAboutBoxBlocksTheMainWindowWhileItIsOpen)
{
    platform::Dialog::SetModalLoopHook({}); // a real modal loop
    Start();
    ClickThroughItsWindow(window->Item(IDC_BUTTON_OPEN));
    ASSERT_EQ(fake.connectChannels.size(), 1u);
    QWindow* modal = nullptr;
    QWindow* aboutWindow = nullptr;
    int disconnectsWhileOpen = -1;
    std::size_t boxesAfterF1 = 0;
    bool timedOut = false;
    QTimer::singleShot(0, window.get(), [&] {
        modal = QGuiApplication::modalWindow();
        ClickThroughItsWindow(window->Item(IDC_BUTTON_CLOSE));
        disconnectsWhileOpen = fake.disconnectCalls;
        QTimer::singleShot(0, window.get(), [&] {
            // After F1: counts the boxes, then ends the first.
            boxesAfterF1 = VisibleAboutBoxes().size();
            const std::vector<platform::Dialog*> open = VisibleAboutBoxes();
            if (!open.empty()) {
                aboutWindow = open.front()->windowHandle();
                open.front()->EndDialog(platform::kCommandOk);
            }
        });
        QTest::keyClick(window->windowHandle(), Qt::Key_F1);
    });
    // Ends every box a failure leaves open, so that the test ends.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, window.get(), [&] {
        timedOut = true;
        for (platform::Dialog* box : VisibleAboutBoxes())
            box->EndDialog(-1);
    });
    guard.start(5000);
    window->Command(platform::kCommandHelp);
    guard.stop();
    EXPECT_FALSE(timedOut);
    EXPECT_NE(modal, nullptr);
    EXPECT_EQ(modal, aboutWindow);
    EXPECT_EQ(disconnectsWhileOpen, 0);
    EXPECT_EQ(boxesAfterF1, 1u);
    EXPECT_TRUE(VisibleAboutBoxes().empty());
    EXPECT_TRUE(window->IsItemEnabled(IDC_BUTTON_CLOSE)); // still connected
    ClickThroughItsWindow(window->Item(IDC_BUTTON_CLOSE));
    EXPECT_EQ(fake.disconnectCalls, 1);
}

TEST_F(MainWindowTest, WindowIconIsTheApplicationIcon)
{
    Start();
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_FALSE(window->windowIcon().pixmap(16, 16).isNull());
    EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());
}

// --- the event table ----------------------------------------------------------------------------

TEST_F(MainWindowTest, EachButtonReachesItsLibraryCall)
{
    Start();
    struct Route {
        int button;
        std::function<int()> calls;
    };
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
        const int before = route.calls();
        window->Command(route.button);
        EXPECT_EQ(route.calls(), before + 1) << route.button;
    }
}

TEST_F(MainWindowTest, ClearEmptiesTheLog)
{
    Start();
    ASSERT_EQ(window->ListCount(IDC_LIST_LOG), 1);
    window->Command(IDC_BUTTON_CLEAR);
    EXPECT_EQ(window->ListCount(IDC_LIST_LOG), 0);
}

TEST_F(MainWindowTest, TimerOneSendsTheFrameAndOtherTimersDoNot)
{
    Start();
    window->SetTimer(2, 10);
    QTest::qWait(60);
    window->KillTimer(2);
    EXPECT_TRUE(fake.sentRecords.empty());
    window->SetTimer(kAutoSendTimerId, 10);
    QTRY_VERIFY_WITH_TIMEOUT(fake.sentRecords.size() >= 2, 5000);
    window->KillTimer(kAutoSendTimerId);
}

TEST_F(MainWindowTest, CloseAlsoStopsThePeriodicSend)
{
    Start();
    window->Command(IDC_BUTTON_OPEN);
    window->Command(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(window->Sender().AutoSendActive());
    ASSERT_EQ(window->ItemText(IDC_BUTTON_AUTO_SEND), "Stop Send");
    window->Command(IDC_BUTTON_CLOSE);
    EXPECT_FALSE(window->Sender().AutoSendActive());
    EXPECT_EQ(window->Sender().AutoSendPeriod().count(), 0);
    EXPECT_EQ(window->ItemText(IDC_BUTTON_AUTO_SEND), "Auto Send");
}

// --- closing --------------------------------------------------------------------------------------

TEST_F(MainWindowTest, EscEndsTheWindowAndItsDestructionRunsTheCloseSequenceOnce)
{
    platform::Dialog::SetModalLoopHook({}); // a real modal loop
    bool timedOut = false;
    window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(fake.Api());
    KeepWorkers(*window, workers);
    QTimer::singleShot(0, window.get(), [&] { QTest::keyClick(window->focusWidget(), Qt::Key_Escape); });
    QTimer::singleShot(10000, window.get(), [&] {
        timedOut = true;
        window->EndDialog(-1);
    });
    EXPECT_EQ(window->DoModal(), platform::kCommandCancel);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(window->IsDestroyed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fake.disconnectCalls, 1);
    EXPECT_EQ(window->ItemText(IDC_EDIT_STATUS), "Close.");
    window.reset();
    EXPECT_EQ(fake.disconnectCalls, 1);
}

} // namespace
