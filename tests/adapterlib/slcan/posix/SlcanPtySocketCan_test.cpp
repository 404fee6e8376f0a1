// Interop with code nobody here wrote: can-utils' slcanpty bridges a pty to a SocketCAN interface,
// our library opens that pty as its slcan port, and can-utils on the interface is the other side.
// Needs the interfaces named by QDM2600_BEX_CAN_TEST_SOCKETCAN (see SocketCanPeer.h; the first of
// the two is bridged) and skips without them.
#include "tests/adapterlib/support/SimulatedAdapter.h"
#include "tests/adapterlib/support/SocketCanPeer.h"
#include "tests/adapterlib/support/posix/ChildProcess.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The frames of `candump -L` output, in cansend's notation, in the order shown.
std::vector<std::string> dumpedFrames(const std::string& output)
{
    std::vector<std::string> frames;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string time, interface, frame;
        if (fields >> time >> interface >> frame)
            frames.push_back(frame);
    }
    return frames;
}

class SlcanPtyOnSocketCan : public SimulatedAdapter {
protected:
    void SetUp() override
    {
        if (!SocketCanPeer::found(interface, otherInterface, controllers))
            GTEST_SKIP() << SocketCanPeer::skipReason();
        waitLongForAcknowledgements();
        // On a terminal, as slcanpty prints the pty it made without flushing its output.
        bridge.emplace(std::vector<std::string>{"slcanpty", "/dev/ptmx", interface}, std::vector<std::string>{},
                       ChildProcess::Output::Terminal);
        ASSERT_TRUE(bridge->started()) << "slcanpty (can-utils) is not on PATH";
        const auto said = bridge->readLine(10s);
        ASSERT_TRUE(said) << "slcanpty named no pty";
        const std::string marker = "slave pseudo-terminal is ";
        const std::size_t at = said->find(marker);
        ASSERT_NE(at, std::string::npos) << *said;
        connect(("slcan:" + said->substr(at + marker.size())).c_str());
    }

    std::string interface;
    std::string otherInterface;
    bool controllers = false;
    std::optional<ChildProcess> bridge;  // its input closed, slcanpty ends
};

TEST_F(SlcanPtyOnSocketCan, OurFramesAppearOnTheInterfaceExactly)
{
    // slcanpty reads the DLC digit of a remote frame as a missing DLC and puts 0 on the bus, so
    // the remote frames here have DLC 0.
    const CAN_Message frames[] = {dataFrame(0x123, 0, {0xDE, 0xAD, 0xBE, 0xEF}), dataFrame(0x1ABCDEF0, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
                                  remoteFrame(0x7FF, 0, 0),
                                  dataFrame(0x000, 0, {}),
                                  remoteFrame(0x1FFFFFFF, 1, 0),
                                  dataFrame(0x7FF, 0, {0xFF, 0x00, 0x80, 0x7F, 0x01, 0xFE, 0x10, 0xEF}),
                                  dataFrame(0x00000001, 1, {0x42})};
    auto dump = SocketCanPeer::candump(interface, static_cast<int>(std::size(frames)));
    std::vector<std::string> sent;
    for (const CAN_Message& frame : frames) {
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1) << SocketCanPeer::canUtilsText(frame);
        sent.push_back(SocketCanPeer::canUtilsText(frame));
    }
    EXPECT_EQ(dumpedFrames(dump.get()), sent);
}

TEST_F(SlcanPtyOnSocketCan, FramesOnTheInterfaceReachUsExactly)
{
    const char* frames[] = {"123#DEADBEEF", "1ABCDEF0#0102030405060708", "7FF#R2", "000#", "1FFFFFFF#R8",
                            "456#FF00807F01FE10EF", "00000001#42"};
    for (const char* frame : frames) {
        ASSERT_EQ(SocketCanPeer::cansend(interface, frame), 0) << frame;
        const auto received = receiveNext();
        ASSERT_TRUE(received) << frame;
        EXPECT_EQ(SocketCanPeer::canUtilsText(*received), frame);
    }
}

TEST_F(SlcanPtyOnSocketCan, APacedBurstArrivesWholeAndInOrder)
{
    constexpr int kFrames = 1000;
    // What cangen put on the interface, as candump there saw it: identifiers, lengths and data
    // counting up, so that a frame lost, doubled or swapped shows.
    auto dump = SocketCanPeer::candump(interface, kFrames);
    const auto [said, status] = SocketCanPeer::run("cangen " + interface + " -g 1 -n " + std::to_string(kFrames) +
                                                   " -I i -L i -D i -p 1000 2>&1");
    ASSERT_EQ(status, 0) << said;
    const std::vector<std::string> onTheBus = dumpedFrames(dump.get());
    ASSERT_EQ(onTheBus.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        char identifier[8];
        std::snprintf(identifier, sizeof identifier, "%03X#", i);
        ASSERT_EQ(onTheBus[static_cast<std::size_t>(i)].substr(0, 4), identifier) << "cangen counts identifiers up from 0";
    }

    std::vector<std::string> received;
    while (received.size() < onTheBus.size()) {
        const auto frame = receiveNext();
        if (!frame)
            break;
        received.push_back(SocketCanPeer::canUtilsText(*frame));
    }
    EXPECT_EQ(received, onTheBus);
    CAN_Message extra{};
    EXPECT_EQ(CAN_Receive_Block(&extra), 0) << "a frame more: " << SocketCanPeer::canUtilsText(extra);
}

} // namespace
