// The slcan transport against a device emulator on a pty: the connect sequence and its refusals,
// sends and their acknowledgement styles, received lines however the reads cut them, rates, the
// error code, Stop Transmit, Clear, the firmware version and a port that vanishes.
#include "adapterlib/device/BitTiming.h"
#include "tests/adapterlib/support/SimulatedAdapter.h"
#include "tests/adapterlib/support/posix/SlcanEmulator.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts line ends, so a last line without its newline is not counted.
std::size_t linesIn(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Each test gets its own emulated device on a pty. The script must be set before the connect,
// since the connect sequence already depends on the device's answers.
class Slcan : public SimulatedAdapter {
protected:
    // With longer waits a busy machine does not turn an acknowledged send into a timeout. The test
    // of unacknowledged frames sets the library's own waits again.
    void SetUp() override { waitLongForAcknowledgements(); }
    void connectWith(const SlcanEmulator::Script& script)
    {
        device.setScript(script);
        connect(device.busValue().c_str());
        // Drops the commands of the connect itself, so that a test compares only what its own
        // calls sent.
        device.takeCommands();
    }
    void connectDefault() { connectWith(SlcanEmulator::Script{}); }
    // CAN_Connect's result and what it said on stderr.
    std::pair<int, std::string> tryConnect(const SlcanEmulator::Script& script)
    {
        // Calls CAN_Connect directly instead of through the fixture's connect, because here a
        // refusal is the expected result and its message is wanted.
        device.setScript(script);
        busVariable.set(device.busValue());
        ::testing::internal::CaptureStderr();
        const int result = CAN_Connect(kChannelCan1);
        return {result, ::testing::internal::GetCapturedStderr()};
    }
    static std::uint8_t errorCode()
    {
        // A start value that no test expects, so a call that returns 1 without writing the code is
        // noticed.
        std::uint8_t code = 0x55;
        EXPECT_EQ(CAN_GetCANErrorCode(&code), 1);
        return code;
    }

    SlcanEmulator device;
};

TEST_F(Slcan, ConnectClosesSetsTheRateAndOpensEvenWhenCloseIsRefused)
{
    // A device may answer C with a BEL when its channel is closed already. The connect must go on
    // in both cases.
    for (const bool bellToClose : {true, false}) {
        SlcanEmulator::Script script;
        script.bellToCloseWhenClosed = bellToClose;
        device.setScript(script);
        connect(device.busValue().c_str());
        const auto commands = device.takeCommands();
        // CRs end a half-typed command, C closes, auto-poll on while closed, the rate, open.
        const std::vector<std::string> sequence{"", "", "", "C", "X1", "S5", "O"};
        // Guards the end() - 7 below, which would otherwise point before the first command.
        // Commands recorded earlier may precede the seven of the sequence.
        ASSERT_GE(commands.size(), sequence.size());
        EXPECT_EQ(std::vector<std::string>(commands.end() - 7, commands.end()), sequence);
        EXPECT_TRUE(device.channelOpen());
        EXPECT_EQ(device.rateDigit(), '5');
        EXPECT_EQ(CAN_Disconnect(), 1);
        // The device reads the C in its own time, so the test waits for it before looking at the
        // channel.
        EXPECT_TRUE(device.awaitCommand("C", 5s)) << "closing leaves the channel closed";
        EXPECT_FALSE(device.channelOpen());
    }
}

TEST_F(Slcan, ADeviceWithoutAutoPollStillConnects)
{
    SlcanEmulator::Script script;
    script.knowsAutoPoll = false;
    connectWith(script);
    EXPECT_EQ(errorCode(), 0) << "the ignored answer to X1 is no error";
}

TEST_F(Slcan, ARefusedOrUnansweredRateOrOpenRefusesTheConnectInOneLine)
{
    struct Case {
        const char* name;
        SlcanEmulator::Script script;
        const char* said;
    };
    // The connect sets 250 kbit/s, hence S5. The silent device answers nothing at all, yet the
    // message names S5: missing answers to C and X1 are passed over, and the rate is the first
    // command that must be answered.
    SlcanEmulator::Script refusesRate, refusesOpen, silent;
    refusesRate.refused = {"S5"};
    refusesOpen.refused = {"O"};
    silent.silent = true;
    const Case cases[] = {{"BEL to S5", refusesRate, "refused S5"},
                          {"BEL to O", refusesOpen, "refused O"},
                          {"silence", silent, "did not answer S5"}};
    for (const Case& c : cases) {
        const auto started = Clock::now();
        const auto [result, printed] = tryConnect(c.script);
        EXPECT_EQ(result, 0) << c.name;
        // Covers the silent device too, where the connect has to give up by its own time limit.
        EXPECT_LT(Clock::now() - started, 5s) << c.name << ": a connect never hangs";
        EXPECT_EQ(linesIn(printed), 1u) << c.name << ": " << printed;
        EXPECT_NE(printed.find(c.said), std::string::npos) << c.name << ": " << printed;
        // The message must name the port, so that a user with two adapters knows which one
        // refused.
        EXPECT_NE(printed.find(device.slavePath()), std::string::npos) << c.name << ": " << printed;
    }
}

TEST_F(Slcan, APortThatCannotBeOpenedIsRefusedInOneEscapedLine)
{
    // The name carries a real ESC byte. It must be printed as the four characters \x1b, or the
    // name could change the colours of the terminal that shows the message.
    busVariable.set("slcan:/dev/no-such-port\x1b[31m");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_Connect(kChannelCan1), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesIn(printed), 1u) << printed;
    EXPECT_NE(printed.find("/dev/no-such-port\\x1b[31m"), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
}

TEST_F(Slcan, ChannelTwoUsesTheSecondPortAndWithoutOneIsRefused)
{
    SlcanEmulator second;
    // The second port has its own baud, which must not end up in the name that is opened.
    busVariable.set(device.busValue() + "," + second.slavePath() + "@57600");
    ASSERT_EQ(CAN_Connect(kChannelCan2), 1);
    EXPECT_TRUE(second.channelOpen());
    // Connecting CAN2 leaves the first port's channel alone.
    EXPECT_FALSE(device.channelOpen());
    // The variable is read again at each connect, so CAN2 now has no port although it had one a
    // moment ago.
    busVariable.set(device.busValue());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_Connect(kChannelCan2), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesIn(printed), 1u) << printed;
    EXPECT_NE(printed.find("CAN2"), std::string::npos) << printed;
}

TEST_F(Slcan, FramesAreSentAsTheirCommands)
{
    connectDefault();
    // The emulator records commands without their CR. Identifiers are padded with zeros, so the
    // extended 0x5 becomes T00000005, and a remote frame has its DLC but no data: r0018 asks for
    // eight bytes.
    const std::pair<CAN_Message, const char*> cases[] = {
        {dataFrame(0x123, 0, {0x11, 0x22, 0xAB}), "t12331122AB"},
        {dataFrame(0x7FF, 0, {}), "t7FF0"},
        {dataFrame(0x1FFFFFFF, 1, {1, 2, 3, 4, 5, 6, 7, 8}), "T1FFFFFFF80102030405060708"},
        {dataFrame(0x5, 1, {0xFE}), "T000000051FE"},
        {remoteFrame(0x001, 0, 8), "r0018"},
        {remoteFrame(0x12345, 1, 0), "R000123450"},
    };
    for (const auto& [frame, command] : cases) {
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1) << command;
        // Taking the commands after each send also shows that a frame is written exactly once.
        EXPECT_EQ(device.takeCommands(), std::vector<std::string>{command});
    }
}

TEST_F(Slcan, EachAcknowledgementStyleGivesOneAndABellGivesZeroAndACommandError)
{
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    for (const char* ack : {"\r", "z\r", "Z\r"}) {
        SlcanEmulator::Script script;
        script.sendAck = ack;
        connectWith(script);
        // Five sends are more than the three mailboxes. If an acknowledgement style did not free
        // its mailbox, the fourth send would find none and return 3.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1) << "ack " << static_cast<int>(ack[0]);
        EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u);
    }
    SlcanEmulator::Script refusing;
    refusing.sendAck = "\a";
    connectWith(refusing);
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 0);
    // The refusal is kept as the command error 0xFF, which the next reading of the error code
    // returns.
    EXPECT_EQ(errorCode(), 0xFF);
    EXPECT_EQ(AdapterDevice::instance().pendingMailboxCount(), 0u) << "a refused frame frees its mailbox";
}

TEST_F(Slcan, UnacknowledgedFramesGiveTwoThenThreeAndALateAcknowledgementFreesTheMailbox)
{
    SlcanEmulator::Script holding;
    holding.holdSendAcks = true;
    connectWith(holding);
    // Puts the library's own waits back in place of the long ones from SetUp, since each of the
    // next three sends has to run into its timeout.
    AdapterDevice::instance().setWaits(AdapterDevice::kReceiveWait, AdapterDevice::kTransmitWait);
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    // Each of the three is written but not acknowledged, which gives 2, and each keeps its
    // mailbox.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CAN_SetCANSendMessage(&frame), 2) << i;
    // With all three mailboxes taken the frame is not written at all, which is why only three
    // commands are counted below.
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 3);
    // The late acknowledgements free the three mailboxes one after another.
    device.releaseSendAcks();
    // The acknowledgements arrive after their sends have returned, so the count falls in the
    // background and has to be polled.
    EXPECT_TRUE(eventually([] { return AdapterDevice::instance().pendingMailboxCount() == 0; }));
    EXPECT_EQ(device.takeCommands(), std::vector<std::string>(3, "t100101")) << "each frame was sent once";
    // A freed mailbox is usable again, and the device now acknowledges at once.
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

TEST_F(Slcan, AFrameInTheSameReadAsAnAcknowledgementIsReceived)
{
    SlcanEmulator::Script script;
    // The device writes this frame right behind the acknowledgement. The bytes after the CR that
    // completes the send must still reach the parser: identifier 0x321, DLC 2, data A1 B2.
    script.afterSendAck = "t3212A1B2\r";
    connectWith(script);
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
    const auto received = receiveWithId(0x321, 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->DLC, 2);
    EXPECT_EQ(received->Data[0], 0xA1);
    EXPECT_EQ(received->Data[1], 0xB2);
}

// The same frames, written in one piece, byte by byte, with noise between them.
TEST_F(Slcan, ReceivedLinesBecomeExactFramesHoweverTheReadsCutThem)
{
    connectDefault();
    const std::string lines[] = {"t1232AABB", "T1FFFFFFF80102030405060708", "r7FF3", "R000000010", "t0000",
                                 "t1231010102",  // one data byte and a timestamp
                                 "T0000ABCD2FFEE1234", "r1230ABCD"};
    // In the order of the lines. T0000ABCD2FFEE1234 is identifier 0xABCD, DLC 2, data FF EE and
    // the timestamp 1234; in r1230ABCD the DLC is 0, so ABCD is a timestamp and not data.
    const CAN_Message expected[] = {dataFrame(0x123, 0, {0xAA, 0xBB}), dataFrame(0x1FFFFFFF, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
                                    remoteFrame(0x7FF, 0, 3), remoteFrame(0x1, 1, 0), dataFrame(0, 0, {}),
                                    dataFrame(0x123, 0, {0x01}), dataFrame(0xABCD, 1, {0xFF, 0xEE}), remoteFrame(0x123, 0, 0)};
    // None of these may give a frame: acknowledgements and bells that no send waits for, stray
    // line ends, text, and frame lines with a bad length, identifier or DLC.
    const std::string noise[] = {"", "\r", "z\r", "Z\r", "\a", "\n", "\r\n", "junk\r", "t12\r", "t8000\r", "t1239\r",
                                 "T2000000000\r", "t123GAA\r", std::string(200, 'x') + "\r"};
    // Noise stands on both sides of a line. For i = 2 that is z with its CR before r7FF3, and junk
    // after it; for i = 5 a bare LF sits directly before the t and must not spoil the line.
    std::string stream;
    for (std::size_t i = 0; i < std::size(lines); ++i)
        stream += noise[i % std::size(noise)] + lines[i] + "\r" + noise[(i + 5) % std::size(noise)];
    // The whole stream in one write, then single bytes, then pieces of seven, which cut lines at
    // shifting places.
    for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}}) {
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            device.put(stream.substr(at, piece));
            // The pause gives the library time to read between the writes; otherwise the pty could
            // join the pieces and the cuts would be lost.
            if (piece < stream.size())
                std::this_thread::sleep_for(1ms);
        }
        for (const CAN_Message& want : expected) {
            const auto got = receiveNext();
            ASSERT_TRUE(got) << "piece " << piece;
            EXPECT_EQ(got->ID, want.ID) << "piece " << piece;
            EXPECT_EQ(got->IDE, want.IDE);
            EXPECT_EQ(got->RTR, want.RTR);
            EXPECT_EQ(got->DLC, want.DLC);
            // A remote frame's DLC is the length it asks for, not data it carries, so no bytes are
            // compared for it.
            for (int b = 0; b < (want.RTR ? 0 : want.DLC); ++b)
                EXPECT_EQ(got->Data[b], want.Data[b]) << "piece " << piece << " byte " << b;
        }
        // Zeroed, so that the ID in the failure message is defined even though nothing is
        // received.
        CAN_Message extra{};
        EXPECT_EQ(CAN_Receive_Block(&extra), 0) << "piece " << piece << ": an extra frame with ID " << extra.ID;
    }
}

TEST_F(Slcan, ABurstArrivesWholeAndInOrder)
{
    connectDefault();
    constexpr int kFrames = 2000;
    // Writes from a second thread, so that the library's reading and the test's receiving run
    // while the burst is still coming in. It is 40 chunks of 50 lines.
    std::thread writer([&] {
        for (int i = 0; i < kFrames; i += 50) {
            std::string chunk;
            for (int j = i; j < i + 50; ++j) {
                char line[32];
                // The counter is both identifier and data, so a lost, doubled or mixed-up frame
                // shows at its place. For j = 300 the line is T0000012C2012C, with the data bytes
                // 01 and 2C.
                std::snprintf(line, sizeof line, "T%08X2%04X\r", j, j & 0xFFFF);
                chunk += line;
            }
            device.put(chunk);
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        const auto got = receiveNext();
        ASSERT_TRUE(got) << i;
        ASSERT_EQ(got->ID, static_cast<std::uint32_t>(i));
        ASSERT_EQ(got->Data[0], (i >> 8) & 0xFF);
        ASSERT_EQ(got->Data[1], i & 0xFF);
    }
    writer.join();
}

TEST_F(Slcan, RatesWithACommandAreSetClosedAndTheOthersGiveZero)
{
    connectDefault();
    const std::pair<std::uint32_t, char> withCommand[] = {{20'000, '1'},  {50'000, '2'},  {100'000, '3'},  {125'000, '4'},
                                                          {250'000, '5'}, {500'000, '6'}, {1'000'000, '8'}};
    int taken = 0;
    // Goes through all 16 speed codes, including those whose rate slcan has no S command for.
    for (unsigned code = 0; code < 16; ++code) {
        const auto rate = BitTiming::bitRateForCode(code);
        ASSERT_TRUE(rate);
        const auto found = std::find_if(std::begin(withCommand), std::end(withCommand), [&](const auto& r) { return r.first == *rate; });
        const int result = CAN_SetCANSpeed(static_cast<std::uint8_t>(code));
        const auto commands = device.takeCommands();
        if (found == std::end(withCommand)) {
            EXPECT_EQ(result, 0) << *rate;
            // A rate without a command is refused before the channel is closed, so the running
            // connection is not disturbed.
            EXPECT_TRUE(commands.empty()) << *rate << ": nothing is sent for a rate without command";
            continue;
        }
        ++taken;
        EXPECT_EQ(result, 1) << *rate;
        // The rate can only be set on a closed channel, so S stands between C and O. For 500
        // kbit/s the commands are C, S6, O.
        EXPECT_EQ(commands, (std::vector<std::string>{"C", std::string("S") + found->second, "O"})) << *rate;
        EXPECT_EQ(device.rateDigit(), found->second);
        EXPECT_TRUE(device.channelOpen());
    }
    // Makes sure that each of the seven table rates was met among the codes; without this a code
    // table lacking them would pass.
    EXPECT_EQ(taken, 7);
}

TEST_F(Slcan, TheFilterIsAppliedHereAndNeverSentToTheDevice)
{
    connectDefault();
    // The mask 0x7FF covers all 11 bits of a standard identifier, so the neighbours 0x321 and
    // 0x323 must not pass.
    const CAN_Filter only322 = filterSlot(0, 0x322, 0x7FF, 0, 0, 1);
    ASSERT_EQ(CAN_SetCANFilter(&only322), 1);
    device.put("t3211AA\rt3221BB\rt3231CC\r");
    const auto got = receiveNext();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ID, 0x322u);
    CAN_Message extra{};
    EXPECT_EQ(CAN_Receive_Block(&extra), 0);
    // M and m are the slcan commands for the acceptance code and mask. The device delivers all
    // three frames, and the library does the selection.
    for (const std::string& command : device.takeCommands())
        EXPECT_TRUE(command.empty() || (command[0] != 'M' && command[0] != 'm')) << command;
}

TEST_F(Slcan, TheErrorCodeComesFromTheStatusFlags)
{
    struct Case {
        const char* statusReply;
        std::uint8_t code;
    };
    // Lawicel's flags carry nothing of the code table's bus errors: each is a code without a name.
    const Case cases[] = {{"F00", 0}, {"F01", 0x80}, {"F04", 0x82}, {"F08", 0x83}, {"F20", 0x85}, {"F80", 0x87},
                          {"F0C", 0x83}, {"", 0xFF}, {"Fzz", 0xFF}};
    for (const Case& c : cases) {
        SlcanEmulator::Script script;
        script.statusReply = c.statusReply;
        connectWith(script);
        EXPECT_EQ(errorCode(), c.code) << c.statusReply;
        for (const int named : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70})
            EXPECT_TRUE(c.code != named) << c.statusReply;
    }
}

TEST_F(Slcan, StopTransmitClosesAndReopensTheChannel)
{
    connectDefault();
    EXPECT_EQ(CAN_SetCANStopTransmit(), 1);
    // No S in between: the rate stays as the connect set it.
    EXPECT_EQ(device.takeCommands(), (std::vector<std::string>{"C", "O"}));
    EXPECT_TRUE(device.channelOpen());
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

TEST_F(Slcan, ClearDropsWhatWasReceivedBefore)
{
    connectDefault();
    device.put("t3211AA\rt3221BB\rt3231CC\r");
    std::this_thread::sleep_for(50ms);  // let some reach the library, the rest wait in the port
    // Has to drop both the frames the library has taken in and those still in the port's input. If
    // either were left, the first frame received below would be 0x321, 0x322 or 0x323 instead of
    // 0x32F.
    EXPECT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    device.put("t32F0\r");
    const auto got = receiveNext();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ID, 0x32Fu);
}

// A Clear during traffic empties the port's input under the reader's feet: the port is still
// there afterwards (an emptied input is no hang-up).
TEST_F(Slcan, ClearsDuringTrafficLeaveThePortWorking)
{
    connectDefault();
    // Many rounds, because the Clear has to meet the reader at an unlucky moment, which a single
    // round would seldom do.
    for (int round = 0; round < 1000; ++round) {
        device.put("t3211AA\rt3221BB\r");
        EXPECT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    }
    device.put("t32F0\r");
    // Frames of a round may arrive after its Clear and are legitimately still there, so they are
    // skipped up to the marker 0x32F. The loop also ends when nothing more comes, and then got is
    // empty.
    std::optional<CAN_Message> got;
    do
        got = receiveNext();
    while (got && got->ID != 0x32Fu);
    ASSERT_TRUE(got) << "the port went away";
    const CAN_Message frame = dataFrame(0x123, 0, {1});
    // Sending must have survived as well as receiving.
    EXPECT_EQ(CAN_SetCANSendMessage(&frame), 1);
}

TEST_F(Slcan, TheFirmwareVersionIsTheVersionReplysLastTwoDigits)
{
    // -1 marks a reply that is no version. V0100 gives the valid version 0, so a failure has to
    // show in the call's result and not in the number.
    const std::pair<const char*, int> cases[] = {{"V1013", 13}, {"V0100", 0}, {"V2299", 99}, {"CANable v2", -1}, {"V10", -1}, {"V10x3", -1}};
    for (const auto& [reply, version] : cases) {
        SlcanEmulator::Script script;
        script.versionReply = reply;
        connectWith(script);
        // A start value outside 0 to 99, so a version that was not written cannot pass for one.
        std::uint8_t read = 0xEE;
        EXPECT_EQ(CAN_ReadFWVersion(&read), version >= 0 ? 1 : 0) << reply;
        if (version >= 0) {
            EXPECT_EQ(read, version) << reply;
        }
    }
}

TEST_F(Slcan, AVanishedPortMakesCallsFailWithoutHanging)
{
    connectDefault();
    std::atomic<int> received{-1};
    // The receive is meant to be waiting when the port goes away, so that the loss meets a blocked
    // call and not just later ones.
    std::thread receiver([&] {
        CAN_Message message{};
        received = CAN_Receive_Block(&message);
    });
    ::testing::internal::CaptureStderr();
    device.closePort();
    receiver.join();
    EXPECT_EQ(received, 0);
    const CAN_Message frame = dataFrame(0x100, 0, {1});
    // The library may notice the loss a little after the close, so the send is repeated until it
    // fails.
    EXPECT_TRUE(eventually([&] { return CAN_SetCANSendMessage(&frame) == 0; }));
    std::uint8_t version = 0;
    EXPECT_EQ(CAN_ReadFWVersion(&version), 0);
    EXPECT_EQ(CAN_SetCANSpeed(12), 0);
    CAN_Message message{};
    const auto started = Clock::now();
    EXPECT_EQ(CAN_Receive_Block(&message), 0);
    EXPECT_LT(Clock::now() - started, 2s) << "a receive waits its 100 ms, not more";
    const auto disconnecting = Clock::now();
    // Disconnecting still succeeds, although no device is left to answer the closing command.
    EXPECT_EQ(CAN_Disconnect(), 1);
    EXPECT_LT(Clock::now() - disconnecting, 2s);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The capture began before the port was closed and spans all the failing calls, so a message
    // from each of them would raise the count above one.
    EXPECT_EQ(linesIn(printed), 1u) << "the loss is said once: " << printed;
}

} // namespace
