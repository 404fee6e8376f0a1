// Send and Auto Send through the real window on a fake adapter: the record that reaches the
// library, the identifier written back, the counters and the one log line per attempt. On both
// back ends.
#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/SendFailures.h"

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class FrameSenderTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CreateWindow();
        OpenConnection();
    }
    CAN_Message LastSent() const { return FakeAdapter::SentMessage(fake.sentRecords.back()); }
    std::string LastLine() const { return LogLines().back(); }
};

// "<count> HH:MM:SS:mmm ==> <rest>"
bool IsSentLine(const std::string& line, int count, const std::string& rest)
{
    static const std::regex time("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d");
    const std::string head = std::to_string(count) + " ";
    constexpr std::size_t kTime = 12;
    return line.starts_with(head) && line.size() >= head.size() + kTime &&
           std::regex_match(line.substr(head.size(), kTime), time) && line.substr(head.size() + kTime) == " ==> " + rest;
}

struct IdCase {
    const char* idText;
    const char* ideText; // typed into the IDE combo; an entry's text selects it
    uint16_t ide;
    uint32_t id;
    const char* fieldAfter;
};

class IdentifierMaskingTest : public FrameSenderTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(IdentifierMaskingTest, MasksToTheFormatAndWritesTheIdentifierBack)
{
    const IdCase& c = GetParam();
    window->SetItemText(IDC_EDIT_MESSAGE_ID, c.idText);
    SetComboText(IDC_COMBO_MESSAGE_IDE, c.ideText);
    Click(IDC_BUTTON_SEND);

    ASSERT_EQ(fake.sentRecords.size(), 1u);
    EXPECT_EQ(LastSent().ID, c.id);
    EXPECT_EQ(LastSent().IDE, c.ide);
    EXPECT_EQ(Text(IDC_EDIT_MESSAGE_ID), c.fieldAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, IdentifierMaskingTest,
    ::testing::Values(IdCase{"FFF", "Standard (11bit ID)", 0, 0x7FF, "7FF"},
                      IdCase{"FFFFFFFF", "Extended (29bit ID)", 1, 0x1FFFFFFF, "1FFFFFFF"},
                      IdCase{"0x00000123", "Standard (11bit ID)", 0, 0x123, "123"},
                      IdCase{"abc", "Extended (29bit ID)", 1, 0xABC, "ABC"},
                      // No entry selected: stored as 0xFFFF, which is not standard, so 29 bits.
                      IdCase{"FFFFFFFF", "neither", 0xFFFF, 0x1FFFFFFF, "1FFFFFFF"},
                      IdCase{"", "Standard (11bit ID)", 0, 0, "0"}));

TEST_F(FrameSenderTest, TheRecordCarriesEveryFieldAndAllEightDataBytesWhateverTheDlc)
{
    window->SetItemText(IDC_EDIT_MESSAGE_ID, "123");
    SelectCombo(IDC_COMBO_MESSAGE_RTR, 1);
    SelectCombo(IDC_COMBO_MESSAGE_DLC, 2);
    window->SetItemText(IDC_EDIT_DATA0, "1FF"); // low byte: FF
    window->SetItemText(IDC_EDIT_DATA0 + 1, "100"); // low byte: 00
    Click(IDC_BUTTON_SEND);

    ASSERT_EQ(fake.sentRecords.size(), 1u);
    const std::array<uint8_t, 20> expected{0x00, 0x00, 0x00, 0x00, 0x23, 0x01, 0x00, 0x00, 0x02, 0x00,
                                           0xFF, 0x00, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x01, 0x00};
    EXPECT_EQ(fake.sentRecords.back(), expected);
    EXPECT_TRUE(IsSentLine(LastLine(), 1, "ID:0x123 IDE:0 RTR:1 DLC:2 DATA: 0xFF 0x00 "))
        << LastLine();
}

TEST_F(FrameSenderTest, AnAcceptedFrameCountsAsSentAndLogsTheFrame)
{
    SelectCombo(IDC_COMBO_MESSAGE_DLC, 2);
    Click(IDC_BUTTON_SEND);
    Click(IDC_BUTTON_SEND);

    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "2");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "0");
    EXPECT_TRUE(IsSentLine(LastLine(), 2, "ID:0x7FF IDE:0 RTR:0 DLC:2 DATA: 0x19 0x20 "))
        << LastLine();
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "Connect to CAN BUS device success."); // status untouched
}

class SendFailureTest : public FrameSenderTest, public ::testing::WithParamInterface<SendFailure> {};

TEST_P(SendFailureTest, ARefusedFrameCountsAsAnErrorAndLogsWhy)
{
    fake.sendResult = GetParam().result;
    Click(IDC_BUTTON_SEND);
    Click(IDC_BUTTON_SEND);

    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "0");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "2");
    EXPECT_TRUE(IsSentLine(LastLine(), 2, GetParam().text)) << LastLine();
}

INSTANTIATE_TEST_SUITE_P(Results, SendFailureTest, ::testing::ValuesIn(kSendFailures));

struct PeriodCase {
    const char* text;
    int period; // what the timer runs at
};

class AutoSendPeriodWindowTest : public FrameSenderTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(AutoSendPeriodWindowTest, StartsTimerOneAtThePeriodTyped)
{
    window->SetItemText(IDC_EDIT_PERIOD, GetParam().text);
    Click(IDC_BUTTON_AUTO_SEND);
    EXPECT_EQ(window->Sender().AutoSendPeriod().count(), GetParam().period);
    EXPECT_EQ(Text(IDC_BUTTON_AUTO_SEND), "Stop Send");
    EXPECT_TRUE(window->Sender().AutoSendActive());
}

// Below 10 ms the timer runs at 10 ms; a negative period, passed on unsigned, is clamped to 2^31 - 1.
INSTANTIATE_TEST_SUITE_P(Periods, AutoSendPeriodWindowTest,
                         ::testing::Values(PeriodCase{"1000", 1000}, PeriodCase{"250ms", 250}, PeriodCase{"abc", 10},
                                           PeriodCase{"", 10}, PeriodCase{" -5", 2147483647},
                                           PeriodCase{"+12", 12}, PeriodCase{"99999999999", 2147483647},
                                           PeriodCase{"-99999999999", 2147483647}));

TEST_F(FrameSenderTest, PressingAutoSendTwiceStopsTheTicks)
{
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() >= 2; }));
    Click(IDC_BUTTON_AUTO_SEND);

    EXPECT_EQ(Text(IDC_BUTTON_AUTO_SEND), "Auto Send");
    EXPECT_FALSE(window->Sender().AutoSendActive());
    const size_t sent = fake.sentRecords.size();
    ProcessEventsFor(100ms);
    EXPECT_EQ(fake.sentRecords.size(), sent);
}

TEST_F(FrameSenderTest, EachTickReadsTheMessageGroupAnew)
{
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() >= 1; }));

    window->SetItemText(IDC_EDIT_MESSAGE_ID, "FFFF");
    SelectCombo(IDC_COMBO_MESSAGE_IDE, 1);
    SelectCombo(IDC_COMBO_MESSAGE_DLC, 1);
    window->SetItemText(IDC_EDIT_DATA0, "AA");
    const size_t before = fake.sentRecords.size();
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() > before; }));

    const CAN_Message sent = LastSent();
    EXPECT_EQ(sent.ID, 0xFFFFu);
    EXPECT_EQ(sent.IDE, 1);
    EXPECT_EQ(sent.DLC, 1);
    EXPECT_EQ(sent.Data[0], 0xAA);

    window->SetItemText(IDC_EDIT_MESSAGE_ID, "FFFFFFFF");
    const size_t later = fake.sentRecords.size();
    // Rewritten at every tick: on the window thread, once the tick's send has returned.
    EXPECT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() > later && Text(IDC_EDIT_MESSAGE_ID) == "1FFFFFFF"; }))
        << Text(IDC_EDIT_MESSAGE_ID);
    EXPECT_EQ(FakeAdapter::SentMessage(fake.sentRecords.Items()[later]).ID, 0x1FFFFFFFu);
}

TEST_F(FrameSenderTest, CloseStopsThePeriodicSend)
{
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() >= 1; }));
    Click(IDC_BUTTON_CLOSE);

    EXPECT_FALSE(window->Sender().AutoSendActive());
    EXPECT_EQ(Text(IDC_BUTTON_AUTO_SEND), "Auto Send");
    const size_t sent = fake.sentRecords.size();
    ProcessEventsFor(100ms);
    EXPECT_EQ(fake.sentRecords.size(), sent);

    // The next Open starts with the periodic send off.
    OpenConnection();
    EXPECT_FALSE(window->Sender().AutoSendActive());
}

// Auto Send keeps ticking while the window thread is blocked: the ticks follow the clock, not
// the window thread, and every tick's line and count appear once it runs again.
TEST_F(FrameSenderTest, TicksGoOnAgainstTheClockWhileTheWindowThreadIsBlocked)
{
    constexpr auto kPeriod = std::chrono::milliseconds(10);
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    const auto start = std::chrono::steady_clock::now();
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.sentRecords.size() >= 1; }));

    const size_t beforeBlock = fake.sentRecords.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // no event loop
    const size_t duringBlock = fake.sentRecords.size() - beforeBlock;
    Click(IDC_BUTTON_AUTO_SEND);
    const auto stopped = std::chrono::steady_clock::now();
    const size_t sent = fake.sentRecords.size();

    // Some 50 ticks are due in the 500 ms; a busy machine may delay a few, never all.
    EXPECT_GE(duringBlock, 10u);
    // Never more ticks than due: a late tick does not bring a burst of catch-up sends.
    EXPECT_LE(sent, static_cast<size_t>((stopped - start) / kPeriod) + 1);
    // Every tick is shown: the line count and the counter match the sends.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(IDC_EDIT_TOTAL_SEND) == std::to_string(sent); }))
        << Text(IDC_EDIT_TOTAL_SEND) << " of " << sent;
    EXPECT_TRUE(IsSentLine(LastLine(), static_cast<int>(sent), "ID:0x7FF IDE:0 RTR:0 DLC:8 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "))
        << LastLine();
    ProcessEventsFor(50ms);
    EXPECT_EQ(fake.sentRecords.size(), sent);
}

// A tick's library call never runs beside one of the window thread's: a click while a tick is in
// the library waits for it.
TEST_F(FrameSenderTest, TicksAndClicksNeverCallTheLibraryAtOnce)
{
    fake.onSend = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    // Clicks go on until ticks have sent beside them ten times, however long a busy machine takes.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    std::size_t clicksSent = 0;
    while (fake.sentRecords.size() < clicksSent + 10 && std::chrono::steady_clock::now() < giveUp) {
        for (const int button : {IDC_BUTTON_SEND, IDC_BUTTON_SET_SPEED, IDC_BUTTON_STOP_TRANSMIT,
                                 IDC_BUTTON_CLEAR_FIFO, IDC_BUTTON_ERROR_CODE, IDC_BUTTON_SET_FILTER})
            window->Command(button);
        ++clicksSent;
        ProcessEventsFor(1ms);
    }
    Click(IDC_BUTTON_AUTO_SEND);
    EXPECT_GE(fake.sentRecords.size(), clicksSent + 10) << "ticks sent beside the clicks";
    EXPECT_EQ(fake.mostCallsAtOnce.load(), 1);
}

// A remote frame's answer, received while the tick that requested it is still inside the library,
// is logged after the request: the tick took its place in the log before it sent.
TEST_F(FrameSenderTest, AnAnswerReceivedDuringATicksSendIsLoggedAfterTheRequest)
{
    SelectCombo(IDC_COMBO_MESSAGE_RTR, 1);
    std::atomic<int> answers{0};
    fake.onSend = [&] {
        // The peer answers at once; the worker hands the answer over before the send returns.
        CAN_Message answer{};
        answer.ID = 0x7FF;
        answer.DLC = 8;
        fake.ReleaseFrame(answer);
        fake.WaitForReceiveCalls(++answers + 1);
    };
    window->SetItemText(IDC_EDIT_PERIOD, "10");
    Click(IDC_BUTTON_AUTO_SEND);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Display().TotalReceive() >= 3; }));
    Click(IDC_BUTTON_AUTO_SEND);
    const std::vector<std::string> log = LogLines();
    int requests = 0;
    int answered = 0;
    for (const std::string& line : log) {
        requests += Contains(line, "==> ID:0x7FF IDE:0 RTR:1") ? 1 : 0;
        answered += Contains(line, "<== ID:0x7FF") ? 1 : 0;
        EXPECT_LE(answered, requests) << line;
    }
    EXPECT_GE(answered, 3);
}

// Stop Send waits for a tick inside the library: its line and count stand before the button reads
// "Auto Send" again.
TEST_F(FrameSenderTest, StopSendShowsTheRunningTicksLineFirst)
{
    std::promise<void> inSend;
    std::atomic<bool> first{true};
    fake.onSend = [&] {
        if (first.exchange(false)) {
            inSend.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    window->SetItemText(IDC_EDIT_PERIOD, "1000");
    Click(IDC_BUTTON_AUTO_SEND);
    std::future<void> entered = inSend.get_future();
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    window->Command(IDC_BUTTON_AUTO_SEND);
    EXPECT_EQ(Text(IDC_BUTTON_AUTO_SEND), "Auto Send");
    EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "1");
    EXPECT_TRUE(IsSentLine(LastLine(), 1, "ID:0x7FF IDE:0 RTR:0 DLC:8 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "))
        << LastLine();
}

} // namespace
