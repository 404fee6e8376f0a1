// A library call that does not come back (an adapter pulled mid-call, a driver stuck): the window
// waits for none longer than its bound, says so, calls nothing more while the call is inside, shows
// the call's outcome when it comes back, and closes on time. Each function in turn. On both back
// ends.
#include "display/TrafficLines.h"
#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "turn/WindowTurn.h"

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Call = FakeAdapter::Call;

// Beyond the window's own bound, for a slow machine: a window thread that waits for the call
// itself is held for good, which this tells apart.
constexpr auto kAnswered = WindowTurn::kAnswerWait + 10s;

class StuckLibraryTest : public MainWindowFixture {
protected:
    ~StuckLibraryTest() override { fake.ReturnFromHang(); }

    // Clicks `button` and returns how long the window thread was held.
    Clock::duration TimedClick(int button)
    {
        const auto start = Clock::now();
        Click(button);
        return Clock::now() - start;
    }
    std::string LastLine() const { return LogLines().back(); }
    // Connected, Auto Send on, its first tick inside CAN_SetCANSendMessage for good.
    void StartAStuckTick()
    {
        CreateWindow();
        OpenConnection();
        fake.hangIn = Call::Send;
        window->SetItemText(IDC_EDIT_PERIOD, "1000");
        Click(IDC_BUTTON_AUTO_SEND);
    }
    bool LastLineEndsWith(const std::string& end) const { return LastLine().ends_with(end); }
};

struct StuckButton {
    const char* name;
    int button;
    Call call;
    // The status once the call comes back (the fake's scripted results: success).
    const char* outcome;
};

class StuckButtonTest : public StuckLibraryTest, public ::testing::WithParamInterface<StuckButton> {};

TEST_P(StuckButtonTest, TheWindowWaitsOnlyItsBoundThenCallsNothingAndShowsTheOutcomeLate)
{
    const StuckButton& c = GetParam();
    CreateWindow();
    OpenConnection();
    fake.hangIn = c.call;
    EXPECT_LT(TimedClick(c.button), kAnswered);
    ASSERT_TRUE(fake.WaitForHang());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), kNoAnswerText);

    // While the call is inside, a button calls nothing and says so at once.
    const int errorCodeCalls = fake.errorCodeCalls;
    EXPECT_LT(TimedClick(IDC_BUTTON_ERROR_CODE), WindowTurn::kAnswerWait);
    EXPECT_EQ(fake.errorCodeCalls, errorCodeCalls);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), kNoAnswerText);

    fake.ReturnFromHang();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_STATUS) == c.outcome; })) << Text(IDC_EDIT_STATUS);
    // And the library is called again.
    Click(IDC_BUTTON_ERROR_CODE);
    EXPECT_EQ(fake.errorCodeCalls, errorCodeCalls + 1);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "No error.");
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, StuckButtonTest,
    ::testing::Values(StuckButton{"SetSpeed", IDC_BUTTON_SET_SPEED, Call::Speed, "Set CAN baud rate (250   kbps) success."},
                      StuckButton{"SetFilter", IDC_BUTTON_SET_FILTER, Call::Filter, "Set CAN filter success."},
                      StuckButton{"StopTransmit", IDC_BUTTON_STOP_TRANSMIT, Call::StopTransmit, "Stop Transmit success."},
                      StuckButton{"ClearFifo", IDC_BUTTON_CLEAR_FIFO, Call::ClearFifo, "Clear Receive FIFO success."},
                      StuckButton{"ErrorCode", IDC_BUTTON_ERROR_CODE, Call::ErrorCode, "No error."}),
    [](const ::testing::TestParamInfo<StuckButton>& named) { return std::string(named.param.name); });

TEST_F(StuckLibraryTest, AStuckSendIsCountedOnceWhenItComesBackAndASendMeanwhileFails)
{
    CreateWindow();
    OpenConnection();
    fake.hangIn = Call::Send;
    EXPECT_LT(TimedClick(IDC_BUTTON_SEND), kAnswered);
    ASSERT_TRUE(fake.WaitForHang());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), kNoAnswerText);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "0");

    Click(IDC_BUTTON_SEND);
    EXPECT_EQ(fake.sentRecords.size(), 1u);
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "1");
    EXPECT_TRUE(LastLineEndsWith(" ==> Adapter does not answer!!!")) << LastLine();
    EXPECT_TRUE(LastLine().starts_with("1 ")) << LastLine();

    fake.ReturnFromHang();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_TOTAL_SEND) == "1"; }));
    EXPECT_TRUE(Contains(LastLine(), "1 ") && Contains(LastLine(), " ==> ID:0x7FF ")) << LastLine();
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "1");
}

TEST_F(StuckLibraryTest, AStuckConnectFinishesOpenWhenItComesBack)
{
    CreateWindow();
    fake.hangIn = Call::Connect;
    EXPECT_LT(TimedClick(IDC_BUTTON_OPEN), kAnswered);
    ASSERT_TRUE(fake.WaitForHang());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), kNoAnswerText);
    EXPECT_FALSE(window->IsItemEnabled(IDC_BUTTON_CLOSE));

    fake.ReturnFromHang();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->IsItemEnabled(IDC_BUTTON_CLOSE); }));
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Connect to CAN BUS device success.");
    EXPECT_EQ(Text(IDC_EDIT_FW_VERSION), "7");
    EXPECT_EQ(workers.size(), 1u);
}

TEST_F(StuckLibraryTest, AStuckVersionReadLeavesCloseAtHand)
{
    CreateWindow();
    fake.hangIn = Call::FwVersion;
    EXPECT_LT(TimedClick(IDC_BUTTON_OPEN), kAnswered);
    ASSERT_TRUE(fake.WaitForHang());
    EXPECT_TRUE(window->IsItemEnabled(IDC_BUTTON_CLOSE));
    EXPECT_LT(TimedClick(IDC_BUTTON_CLOSE), kAnswered);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    fake.ReturnFromHang();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_FW_VERSION) == "7"; }));
}

TEST_F(StuckLibraryTest, AStuckDisconnectHoldsCloseNoLongerThanItsWait)
{
    CreateWindow();
    OpenConnection();
    fake.hangIn = Call::Disconnect;
    fake.receiveIgnoresDisconnect = false;
    EXPECT_LT(TimedClick(IDC_BUTTON_CLOSE), kAnswered);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Close.");
    EXPECT_TRUE(window->IsItemEnabled(IDC_BUTTON_OPEN));
}

// The tick of Auto Send stuck in CAN_SetCANSendMessage: Stop Send, the buttons and Close go on,
// and the frames received after it are shown before it comes back.
TEST_F(StuckLibraryTest, AStuckTickHoldsNeitherTheButtonsNorTheFramesAfterIt)
{
    StartAStuckTick();
    ASSERT_TRUE(fake.WaitForHang());

    EXPECT_LT(TimedClick(IDC_BUTTON_AUTO_SEND), kAnswered);
    EXPECT_EQ(Text(IDC_BUTTON_AUTO_SEND), "Auto Send");

    const int errorCodeCalls = fake.errorCodeCalls;
    EXPECT_LT(TimedClick(IDC_BUTTON_ERROR_CODE), kAnswered);
    EXPECT_EQ(fake.errorCodeCalls, errorCodeCalls);
    EXPECT_EQ(Text(IDC_EDIT_STATUS), kNoAnswerText);

    for (uint32_t id = 1; id <= 5; ++id)
        fake.ReleaseFrame(FakeAdapter::Frame(id));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_TOTAL_RECEIVE) == "5"; })) << Text(IDC_EDIT_TOTAL_RECEIVE);
    EXPECT_TRUE(Contains(LastLine(), "<== ID:0x5 ")) << LastLine();

    fake.ReturnFromHang();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_TOTAL_SEND) == "1"; }));
    EXPECT_TRUE(Contains(LastLine(), " ==> ID:0x7FF ")) << LastLine();
}

TEST_F(StuckLibraryTest, CancelEndsTheWindowWhileATickIsStuck)
{
    StartAStuckTick();
    ASSERT_TRUE(fake.WaitForHang());
    const auto start = Clock::now();
    window->Command(platform::kCommandCancel);
    window.reset();
    EXPECT_LT(Clock::now() - start, 3s + 5s);
}

} // namespace
