// One contract, run against every transport: what the adapter's functions give must not depend on
// what is behind them. On this machine it runs on the simulated adapter and on Qt's virtualcan
// plugin (a protocol server of the test's own as the peer); with real interfaces named it also
// runs on them, natively and through Qt's socketcan plugin, with can-utils as the peer.
//
// How to run it on SocketCAN (as root, can-utils on PATH; the same for SocketCanTransport_test):
//   QDM2600_BEX_CAN_TEST_SOCKETCAN=vcan0,vcan1 adapterlib_tests --gtest_filter='*SocketCan*:*Contract*'
//   QDM2600_BEX_CAN_TEST_SOCKETCAN=can0,can1   adapterlib_tests --gtest_filter='*SocketCan*:*Contract*'
// vcan0 and vcan1 must exist and be up; can0 and can1 must be two controllers on one bus, up at
// 250000 bit/s. Without the variable the SocketCAN rows are not instantiated and the SocketCAN
// tests skip. Without the Qt transport module in the build its rows are not instantiated either.
#include "adapterlib/device/ReceiveFifo.h"
#include "tests/adapterlib/support/ParamName.h"
#include "tests/adapterlib/support/SimulatedAdapter.h"
#include "tests/adapterlib/support/SocketCanPeer.h"
#ifdef QDM2600_BEX_CAN_TEST_QT_MODULE
#include "tests/adapterlib/support/qt/VirtualCanServer.h"
#endif
#ifdef __linux__
#include "tests/adapterlib/support/posix/SlcanEmulator.h"
#endif

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct ContractBus {
    std::string name;
    std::string value;  // QDM2600_BEX_CAN_BUS
    // Makes the peer put a standard data frame with this identifier on CAN1's bus; returns the
    // record CAN_Receive_Block is to give for it.
    std::function<CAN_Message(std::uint32_t id)> peerSends;
    // Waits until the interface has received `count` frames the peer sent (they may still be on
    // their way to the receive FIFO).
    std::function<void(std::size_t count)> awaitArrival;
    // A value under which nothing acknowledges the adapter's frames; empty when the bus always does.
    std::string unacknowledged;
    // Runs after each connect, before anything else: where a peer must take the new connection.
    std::function<void()> connected = [] {};
    // Puts an error frame (cansend's notation) on CAN1's bus; empty where the bus carries none.
    std::function<void(const std::string& frame)> injectErrorFrame = nullptr;
};

#ifdef QDM2600_BEX_CAN_TEST_QT_MODULE
// The peer on Qt's virtualcan bus: a server speaking the plugin's protocol on a port the kernel
// picks, so test processes running in parallel never share a bus. The plugin joins it as a client.
VirtualCanServer& virtualCanPeer()
{
    static VirtualCanServer server;
    return server;
}
#endif

#ifdef __linux__
// Lawicel devices on ptys, one per channel; the process's whole life, as the rows are.
SlcanEmulator& slcanDevice(int channelNumber)
{
    static auto* devices = new SlcanEmulator[2];
    return devices[channelNumber - 1];
}
#endif

std::vector<ContractBus> contractBuses()
{
    std::vector<ContractBus> buses;
    buses.push_back(ContractBus{
        "Sim", "sim",
        // The simulated peer answers a remote request with a data frame of the same identifier and
        // DLC, carrying the data last heard for it: none yet, so zeros.
        [](std::uint32_t id) {
            const CAN_Message request = remoteFrame(id, 0, 2);
            EXPECT_EQ(CAN_SetCANSendMessage(&request), 1);
            return dataFrame(id, 0, {0, 0});
        },
        [](std::size_t count) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (AdapterDevice::instance().receiveFifoSize() < count && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
        },
        "sim:peer=off"});
    if (const auto found = SocketCanPeer::found()) {
        const auto [if1, if2, controllers] = *found;
        buses.push_back(ContractBus{
            "SocketCan", "socketcan:" + if1 + "," + if2,
            // From the other controller on the bus, or from another program on the same vcan.
            [sender = controllers ? if2 : if1](std::uint32_t id) {
                const CAN_Message frame = dataFrame(id, 0, {0xA1, 0xB2});
                EXPECT_EQ(SocketCanPeer::cansend(sender, SocketCanPeer::canUtilsText(frame)), 0);
                return frame;
            },
            // On vcan cansend returns once the frame is in our socket; over the emulated bus it
            // takes a moment more.
            [controllers](std::size_t) {
                if (controllers)
                    std::this_thread::sleep_for(500ms);
            },
            ""});
        if (!controllers)
            buses.back().injectErrorFrame = [if1](const std::string& frame) {
                EXPECT_EQ(SocketCanPeer::cansend(if1, frame), 0);
            };
#ifdef QDM2600_BEX_CAN_TEST_QT_MODULE
        // The same interfaces through Qt's socketcan plugin and the library's Qt transport.
        buses.push_back(buses.back());
        buses.back().name = "QtSocketCan";
        buses.back().value = "qt:socketcan:" + if1 + "," + if2;
#endif
    }
#ifdef QDM2600_BEX_CAN_TEST_QT_MODULE
    const std::string device = "tcp://127.0.0.1:" + std::to_string(virtualCanPeer().port()) + "/";
    buses.push_back(ContractBus{
        "QtVirtualCan", "qt:virtualcan:" + device + "can0," + device + "can1",
        [](std::uint32_t id) {
            EXPECT_TRUE(virtualCanPeer().send(std::to_string(id) + "##a1b2"));  // the plugin's line
            return dataFrame(id, 0, {0xA1, 0xB2});
        },
        // The frames cross a TCP connection and the plugin's bus thread.
        [](std::size_t) { std::this_thread::sleep_for(500ms); },
        "",
        [] { ASSERT_TRUE(virtualCanPeer().acceptClient(5s)) << "the plugin did not join the peer's bus"; }});
#endif
#ifdef __linux__
    buses.push_back(ContractBus{
        "Slcan", "slcan:" + slcanDevice(1).slavePath() + "," + slcanDevice(2).slavePath(),
        [](std::uint32_t id) {
            char line[16];
            std::snprintf(line, sizeof line, "t%03X2A1B2\r", static_cast<unsigned>(id));
            slcanDevice(1).put(line);
            return dataFrame(id, 0, {0xA1, 0xB2});
        },
        [](std::size_t) { EXPECT_TRUE(slcanDevice(1).awaitRead(10s)); },
        ""});
#endif
    return buses;
}

class TransportContract : public SimulatedAdapter, public ::testing::WithParamInterface<ContractBus> {
protected:
    void SetUp() override { waitLongForAcknowledgements(); }
    void connectCan1() { connectTo(kChannelCan1); }
    void connectTo(int channel)
    {
        connect(GetParam().value.c_str(), channel);
        GetParam().connected();
    }
    static void expectSameFrame(const std::optional<CAN_Message>& received, const CAN_Message& expected)
    {
        ASSERT_TRUE(received);
        EXPECT_EQ(received->ID, expected.ID);
        EXPECT_EQ(received->IDE, expected.IDE);
        EXPECT_EQ(received->RTR, expected.RTR);
        EXPECT_EQ(received->DLC, expected.DLC);
        for (int i = 0; i < expected.DLC; ++i)
            EXPECT_EQ(received->Data[i], expected.Data[i]) << "byte " << i;
    }
    // Slot 0 passes standard data frames 0x320 to 0x32F only.
    static void passOnly320To32F()
    {
        const CAN_Filter slot = filterSlot(0, 0x320, 0x7F0, 0, 0, 1);
        ASSERT_EQ(CAN_SetCANFilter(&slot), 1);
    }
};

TEST_P(TransportContract, ConnectGivesAFreshControllerAndDisconnectEndsIt)
{
    connectCan1();
    std::uint8_t version = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&version), 1);
    EXPECT_EQ(version, AdapterDevice::kFirmwareVersion);
    std::uint8_t code = 0xFF;
    EXPECT_EQ(CAN_GetCANErrorCode(&code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u);
    EXPECT_EQ(CAN_Disconnect(), 1);
    EXPECT_EQ(CAN_ReadFWVersion(&version), 0);
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 0);
}

TEST_P(TransportContract, ReceivesWhatThePeerSends)
{
    connectCan1();
    const CAN_Message expected = GetParam().peerSends(0x321);
    expectSameFrame(receiveWithId(0x321, 0), expected);
}

TEST_P(TransportContract, AcknowledgedSendGivesOneAndClearsTheErrorCode)
{
    connectCan1();
    // A remote frame without DLC: qemu's emulated SJA1000 mishandles one with (see the SocketCAN tests).
    for (const CAN_Message& frame : {dataFrame(0x7FF, 0, {0x19, 0x20, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}),
                                     dataFrame(0x1FFFFFFF, 1, {}), remoteFrame(0x123, 0, 0)})
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u);
    std::uint8_t code = 0xFF;
    EXPECT_EQ(CAN_GetCANErrorCode(&code), 1);
    EXPECT_EQ(code, 0);
}

TEST_P(TransportContract, InvalidFrameGivesZero)
{
    connectCan1();
    const CAN_Message tooWide = dataFrame(0x800, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&tooWide), 0);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u);
}

TEST_P(TransportContract, FilterPassesOnlyMatchingFrames)
{
    connectCan1();
    const CAN_Filter only322 = filterSlot(0, 0x322, 0x7FF, 0, 0, 1);
    ASSERT_EQ(CAN_SetCANFilter(&only322), 1);
    GetParam().peerSends(0x321);
    const CAN_Message expected = GetParam().peerSends(0x322);
    expectSameFrame(receiveNext(), expected);
}

TEST_P(TransportContract, ClearReceiveFifoDropsEveryFrameReceivedBefore)
{
    connectCan1();
    passOnly320To32F();
    for (std::uint32_t id : {0x321u, 0x322u, 0x323u})
        GetParam().peerSends(id);
    GetParam().awaitArrival(3);
    EXPECT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    const CAN_Message marker = GetParam().peerSends(0x32F);
    expectSameFrame(receiveNext(), marker);
}

TEST_P(TransportContract, StopTransmitGivesOneAndSendingGoesOn)
{
    connectCan1();
    EXPECT_EQ(CAN_SetCANStopTransmit(), 1);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u);
    const CAN_Message frame = dataFrame(0x100, 0, {1, 2});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

TEST_P(TransportContract, UnacknowledgedFramesFillTheMailboxesUntilStopTransmit)
{
    if (GetParam().unacknowledged.empty())
        GTEST_SKIP() << "every frame is acknowledged on this bus (vcan and virtualcan echo at once; the emulated "
                        "controllers' bus acknowledges all)";
    connect(GetParam().unacknowledged.c_str());
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, 20ms);
    const CAN_Message frame = dataFrame(0x123, 0, {1, 2});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 3);
    EXPECT_EQ(awaitErrorCode(0x30), 0x30);
    EXPECT_EQ(CAN_SetCANStopTransmit(), 1);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2);
}

TEST_P(TransportContract, DisconnectWakesABlockedReceive)
{
    connectCan1();
    passOnly320To32F();  // nothing arrives on its own
    AdapterDevice::instance().setWaits(10min, AdapterDevice::kTransmitWait);
    std::atomic<bool> started{false};
    std::atomic<int> result{-1};
    std::thread receiver([&] {
        CAN_Message message{};
        started = true;
        result = CAN_Receive_Block(&message);
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    const auto disconnecting = std::chrono::steady_clock::now();
    CAN_Disconnect();
    receiver.join();  // would wait ten minutes if not woken
    EXPECT_EQ(result, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - disconnecting, 5s);
}

// A controller that reports its receive FIFO overflowed has lost a frame at least: counted as one,
// like a frame the receive FIFO had no room for. Its other states lose nothing.
TEST_P(TransportContract, ControllerReceiveOverflowCountsOneLostFrame)
{
    if (!GetParam().injectErrorFrame)
        GTEST_SKIP() << "no error frame can be put on this bus (the simulated bus and virtualcan carry none, "
                        "the emulated controllers' bus takes none from cansend)";
    connectCan1();
    AdapterDevice& device = AdapterDevice::instance();
    const std::uint64_t before = device.receiveOverflowCount();
    GetParam().injectErrorFrame("20000004#0001000000000000");  // CRTL, RX overflow
    GetParam().injectErrorFrame("20000004#0004000000000000");  // CRTL, RX warning: nothing lost
    const CAN_Message marker = GetParam().peerSends(0x32F);  // comes after both
    expectSameFrame(receiveWithId(0x32F, 0), marker);
    EXPECT_EQ(device.receiveOverflowCount(), before + 1);
}

TEST_P(TransportContract, ChannelTwoIsItsOwnConnection)
{
    connectTo(kChannelCan2);
    std::uint8_t version = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&version), 1);
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

INSTANTIATE_TEST_SUITE_P(Bus, TransportContract, ::testing::ValuesIn(contractBuses()), ParamName());

} // namespace
