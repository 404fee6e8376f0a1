// The real window on the real library over SocketCAN, with can-utils as the other node: Open, a
// frame from cansend in the log and the receive counter, Send seen by candump, Close. Needs the
// interfaces named by QDM2600_BEX_CAN_TEST_SOCKETCAN (see tests/adapterlib/support/SocketCanPeer.h);
// skips without them.
#include "res/resource.h"
#include "tests/adapterlib/support/SocketCanPeer.h"
#include "tests/support/LibraryWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

using namespace std::chrono_literals;

namespace {

class SocketCanEndToEndTest : public LibraryWindowFixture {
protected:
    void SetUp() override
    {
        if (!SocketCanPeer::found(if1, if2, controllers))
            GTEST_SKIP() << SocketCanPeer::skipReason();
        CreateWindow("socketcan:" + if1 + "," + if2);
    }

    std::string if1;
    std::string if2;
    bool controllers = false;
};

TEST_F(SocketCanEndToEndTest, OpenReceiveSendClose)
{
    window->Command(IDC_BUTTON_OPEN);
    ASSERT_EQ(Status(), "Connect to CAN BUS device success.");

    // From the other controller on the bus, or from another program on the same vcan.
    ASSERT_EQ(SocketCanPeer::cansend(controllers ? if2 : if1, "123#1122"), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->ItemText(IDC_EDIT_TOTAL_RECEIVE) == "1"; }, 10s));
    EXPECT_TRUE(LastLogLine().endsWith("<== ID:0x123 IDE:0 RTR:0 DLC:2 DATA: 0x11 0x22 ")) << LastLogLine().toStdString();

    // Send puts the "Message" group's default frame on the bus.
    auto dump = SocketCanPeer::candump(if1, 1);
    window->Command(IDC_BUTTON_SEND);
    EXPECT_TRUE(LastLogLine().contains("==>")) << LastLogLine().toStdString();
    const std::string dumped = dump.get();
    EXPECT_NE(dumped.find("7FF#19203A4B5C6D7E8F"), std::string::npos) << dumped;
    if (!controllers) {  // vcan confirms at once; an emulated controller may take longer than the send's wait
        EXPECT_EQ(window->ItemText(IDC_EDIT_TOTAL_SEND), "1");
        EXPECT_TRUE(LastLogLine().endsWith("==> ID:0x7FF IDE:0 RTR:0 DLC:8 DATA: 0x19 0x20 0x3A 0x4B 0x5C 0x6D 0x7E 0x8F "))
            << LastLogLine().toStdString();
    }

    window->Command(IDC_BUTTON_CLOSE);
    EXPECT_EQ(Status(), "Close.");
}

} // namespace
