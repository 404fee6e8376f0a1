// Bit rate, filter and controller commands through the real window on the real library's
// simulated adapter, whose peer sends generated frames (ID 0x555, DLC 8, a sequence number in the
// data) at a tenth of the 250 kbit/s bus.
#include "platform/WindowHandOff.h"
#include "res/resource.h"
#include "tests/support/LibraryWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int k250k = 12;
constexpr int k500k = 14;
constexpr int k1M = 15;
constexpr uint64_t kQueueToTheWindow = platform::WindowHandOff::kDefaultCapacity;
// Longer than a full 1 Mbit/s bus of 8-byte frames (some 8,200 frames/s) takes to fill the queue
// to the window twice over (the queue and what the window thread took from it): then frames wait
// in the adapter's FIFO too.
constexpr std::chrono::milliseconds kStallPastTheQueue{2 * kQueueToTheWindow * 1000 / 8000 + 1000};

class AdapterSettingsEndToEndTest : public LibraryWindowFixture {
protected:
    uint64_t Received() const { return window->Display().TotalReceive(); }
    bool TrafficArrives()
    {
        const uint64_t before = Received();
        return ProcessEventsUntil([&] { return Received() >= before + 5; }, 10s);
    }
    // True when no frame arrives for half a second, once the frames already queued are through.
    bool TrafficStopped()
    {
        ProcessEventsUntil([] { return false; }, 1s);
        const uint64_t before = Received();
        ProcessEventsUntil([] { return false; }, 500ms);
        return Received() == before;
    }
    void SetBitRate(int index)
    {
        window->ComboSetCurSel(IDC_COMBO_SPEED, index);
        window->Command(IDC_BUTTON_SET_SPEED);
    }
    void SetFilter(const char* id, const char* mask, int ide, int activation)
    {
        window->SetItemText(IDC_EDIT_FILTER_ID, id);
        window->SetItemText(IDC_EDIT_FILTER_MASK, mask);
        window->ComboSetCurSel(IDC_COMBO_FILTER_IDE, ide);
        window->ComboSetCurSel(IDC_COMBO_FILTER_ACTIVATION, activation);
        window->Command(IDC_BUTTON_SET_FILTER);
        EXPECT_EQ(Status(), "Set CAN filter success.");
    }
    // The sequence number a generated frame carries in its first four data bytes, little-endian.
    static uint32_t SequenceOf(const QString& line)
    {
        const QRegularExpressionMatch match =
            QRegularExpression("DATA: 0x(..) 0x(..) 0x(..) 0x(..) ").match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        uint32_t sequence = 0;
        for (int i = 4; i >= 1; --i)
            sequence = sequence << 8 | match.captured(i).toUInt(nullptr, 16);
        return sequence;
    }
};

TEST_F(AdapterSettingsEndToEndTest, AWrongBitRateStopsTrafficWithBusErrorsAndTheRightOneBringsItBack)
{
    Open("sim:load=10");
    ASSERT_TRUE(TrafficArrives());

    SetBitRate(k500k);
    EXPECT_EQ(Status(), "Set CAN baud rate (500   kbps) success.");
    EXPECT_TRUE(TrafficStopped());
    window->Command(IDC_BUTTON_ERROR_CODE);
    EXPECT_TRUE(Status() == "Stuff error!!!" || Status() == "Form error!!!") << Status().toStdString();

    SetBitRate(k250k);
    EXPECT_EQ(Status(), "Set CAN baud rate (250   kbps) success.");
    EXPECT_TRUE(TrafficArrives());
    window->Command(IDC_BUTTON_ERROR_CODE);
    EXPECT_EQ(Status(), "No error.");
}

TEST_F(AdapterSettingsEndToEndTest, AFilterSlotDecidesWhichFramesReachTheLog)
{
    Open("sim:load=10");
    ASSERT_TRUE(TrafficArrives());

    SetFilter("123", "7FF", /*Standard*/ 0, /*Enable*/ 1);
    EXPECT_TRUE(TrafficStopped());

    SetFilter("555", "7FF", 0, 1);
    EXPECT_TRUE(TrafficArrives());
    EXPECT_TRUE(LastLogLine().contains("<== ID:0x555 IDE:0 RTR:0 DLC:8 ")) << LastLogLine().toStdString();

    SetFilter("555", "7FF", /*Extended*/ 1, 1); // the generated frames are standard ones
    EXPECT_TRUE(TrafficStopped());
    SetFilter("555", "7FF", 1, /*Disable*/ 0); // no slot enabled: everything passes
    EXPECT_TRUE(TrafficArrives());
}

TEST_F(AdapterSettingsEndToEndTest, StopTransmitFreesTheMailboxesOfUnacknowledgedFrames)
{
    Open("sim:peer=off"); // nobody on the bus acknowledges
    for (int i = 0; i < 3; ++i)
        window->Command(IDC_BUTTON_SEND);
    EXPECT_TRUE(LastLogLine().endsWith("==> Transmit Pending!!!")) << LastLogLine().toStdString();
    window->Command(IDC_BUTTON_SEND);
    EXPECT_TRUE(LastLogLine().endsWith("==> Transmit Buffer full!!!")) << LastLogLine().toStdString();
    EXPECT_EQ(window->ItemText(IDC_EDIT_TOTAL_SEND_ERROR), "4");
    window->Command(IDC_BUTTON_ERROR_CODE);
    EXPECT_EQ(Status(), "ACK error!!!");

    window->Command(IDC_BUTTON_STOP_TRANSMIT);
    EXPECT_EQ(Status(), "Stop Transmit success.");
    window->Command(IDC_BUTTON_SEND);
    EXPECT_TRUE(LastLogLine().endsWith("==> Transmit Pending!!!")) << LastLogLine().toStdString();
}

TEST_F(AdapterSettingsEndToEndTest, ClearReceiveFifoDropsTheQueuedFrames)
{
    // A full 1 Mbit/s bus, so that frames queue up in the adapter within a second.
    Open("sim:load=100,peer=1000,dlc=8");
    SetBitRate(k1M);
    ASSERT_TRUE(TrafficArrives());
    const QString first = LastLogLine();

    // While the window thread is busy the worker fills the queue to the window, then waits, and
    // the adapter's FIFO fills up.
    std::this_thread::sleep_for(kStallPastTheQueue);
    window->Command(IDC_BUTTON_CLEAR_FIFO);
    EXPECT_EQ(Status(), "Clear Receive FIFO success.");
    const uint64_t received = Received();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Received() >= received + 3 * kQueueToTheWindow; }, 20s));

    // The frames queued in the adapter are gone: the sequence numbers have run ahead of the count
    // by them.
    const QString last = LastLogLine();
    const auto countOf = [](const QString& line) { return line.section(' ', 0, 0).toLongLong(); };
    const long long shown = countOf(last) - countOf(first);
    const long long sent = static_cast<long long>(SequenceOf(last)) - SequenceOf(first);
    EXPECT_GT(sent - shown, 100) << "the frames queued in the adapter (thousands) are gone";
}

} // namespace
