// A second, independent host on the same bus: python-can's own slcan interface (Debian's
// python3-can) on a second emulated adapter linked to ours. What our library sends, python-can
// must receive exactly, and the other way round.
#include "tests/adapterlib/support/SimulatedAdapter.h"
#include "tests/adapterlib/support/posix/ChildProcess.h"
#include "tests/adapterlib/support/posix/SlcanEmulator.h"

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// Opens the port at 250 kbit/s, says "ready", prints each frame received until it has `count`,
// then sends each frame read from stdin ("<id hex> <extended 0/1> <remote 0/1> <dlc> <data hex>")
// and says "sent" after each.
constexpr const char* kHost = R"(
import sys, can
bus = can.Bus(interface="slcan", channel=sys.argv[1], bitrate=250000, sleep_after_open=0)
print("ready", flush=True)
for _ in range(int(sys.argv[2])):
    m = bus.recv(10)
    if m is None:
        print("timeout", flush=True)
        break
    print("%X %d %d %d %s" % (m.arbitration_id, m.is_extended_id, m.is_remote_frame, m.dlc, bytes(m.data).hex() or "-"), flush=True)
for line in sys.stdin:
    i, e, r, d, data = line.split()
    bus.send(can.Message(arbitration_id=int(i, 16), is_extended_id=e == "1", is_remote_frame=r == "1",
                         dlc=int(d), data=b"" if data == "-" else bytes.fromhex(data)))
    print("sent", flush=True)
bus.shutdown()
)";

// The host's notation of a record.
std::string hostText(const CAN_Message& m)
{
    char text[64];
    std::snprintf(text, sizeof text, "%X %d %d %d ", static_cast<unsigned>(m.ID), m.IDE, m.RTR, m.DLC);
    std::string line = text;
    if (m.RTR || m.DLC == 0)
        return line + "-";
    for (int i = 0; i < m.DLC; ++i) {
        std::snprintf(text, sizeof text, "%02x", m.Data[i]);
        line += text;
    }
    return line;
}

class SlcanPythonCan : public SimulatedAdapter {
protected:
    void SetUp() override
    {
        ours.linkTo(theirs);
        theirs.linkTo(ours);
        waitLongForAcknowledgements();
    }
    SlcanEmulator ours;
    SlcanEmulator theirs;
};

TEST_F(SlcanPythonCan, FramesCrossBothWaysExactly)
{
    const CAN_Message fromUs[] = {dataFrame(0x123, 0, {0xDE, 0xAD, 0xBE, 0xEF}), dataFrame(0x1ABCDEF0, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
                                  remoteFrame(0x7FF, 0, 2), dataFrame(0x000, 0, {}), remoteFrame(0x12345, 1, 8)};
    const CAN_Message fromThem[] = {dataFrame(0x321, 0, {0xA1, 0xB2}), dataFrame(0x1FFFFFFF, 1, {0xFF}),
                                    remoteFrame(0x456, 0, 4), dataFrame(0x7E0, 0, {8, 7, 6, 5, 4, 3, 2, 1})};
    connect(ours.busValue().c_str());
    ChildProcess host({SYSTEM_PYTHON3, "-c", kHost, theirs.slavePath(), std::to_string(std::size(fromUs))});
    ASSERT_TRUE(host.started());
    const auto ready = host.readLine(30s);
    ASSERT_EQ(ready, "ready") << "python-can did not open its port";
    // Its O is written by then, not yet answered.
    ASSERT_TRUE(theirs.awaitCommand("O", 10s));
    ASSERT_TRUE(theirs.channelOpen());

    for (const CAN_Message& frame : fromUs)
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
    for (const CAN_Message& frame : fromUs)
        EXPECT_EQ(host.readLine(10s), hostText(frame));

    for (const CAN_Message& frame : fromThem) {
        ASSERT_TRUE(host.writeLine(hostText(frame)));
        ASSERT_EQ(host.readLine(10s), "sent");
    }
    host.closeInput();
    for (const CAN_Message& frame : fromThem) {
        const auto received = receiveNext();
        ASSERT_TRUE(received);
        EXPECT_EQ(hostText(*received), hostText(frame));
    }
    EXPECT_EQ(host.waitForExit(10s), 0);
}

} // namespace
