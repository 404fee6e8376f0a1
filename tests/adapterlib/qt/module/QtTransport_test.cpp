// The library on Qt's virtualcan plugin (qt:virtualcan). Each test's bus is on a port no one else
// has meanwhile (the kernel's pick for a server of the test's own, a ReservedPort where a plugin
// hosts the bus), so tests, and whole test runs on one machine, go side by side. Peers: a server speaking the plugin's line protocol (to see
// byte-exact what goes over the bus, and to take the bus away), Qt's own canbusutil, and a plain
// C program on the library in another process (no Qt application object there, none here either).
#include "tests/adapterlib/support/posix/ChildProcess.h"
#include "tests/adapterlib/support/ParamName.h"
#include "tests/adapterlib/support/posix/ReservedPort.h"
#include "tests/adapterlib/support/SimulatedAdapter.h"
#include "tests/adapterlib/support/qt/VirtualCanServer.h"

#include <array>
#include <atomic>
#include <dlfcn.h>
#include <future>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

class QObject;  // only counted

namespace {

constexpr auto kLineWait = 10s;
constexpr const char* kCanbusutil = "/usr/lib/qt6/bin/canbusutil";

std::string deviceAt(std::uint16_t port, const char* channel = "can0")
{
    return "tcp://127.0.0.1:" + std::to_string(port) + "/" + channel;
}

std::string busAt(std::uint16_t port) { return "qt:virtualcan:" + deviceAt(port); }

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct Frame {
    std::uint32_t id;
    std::uint16_t ide;
    std::uint16_t rtr;
    std::uint16_t dlc;
    std::array<std::uint8_t, 8> data;
};

CAN_Message message(const Frame& frame)
{
    CAN_Message record{};
    record.ID = frame.id;
    record.IDE = frame.ide;
    record.RTR = frame.rtr;
    record.DLC = frame.dlc;
    std::copy(frame.data.begin(), frame.data.end(), record.Data);
    return record;
}

void expectFrame(const CAN_Message& got, const Frame& expected)
{
    EXPECT_EQ(got.ID, expected.id);
    EXPECT_EQ(got.IDE, expected.ide);
    EXPECT_EQ(got.RTR, expected.rtr);
    EXPECT_EQ(got.DLC, expected.dlc);
    EXPECT_EQ(got.gap, 0);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(got.Data[i], expected.data[i]) << "byte " << i;
}

class QtVirtualCan : public SimulatedAdapter {
protected:
    // Connects CAN1 to a protocol server and takes the plugin's connection.
    void connectTo(VirtualCanServer& server)
    {
        ASSERT_TRUE(server.listening());
        connect(busAt(server.port()).c_str());
        ASSERT_EQ(server.acceptClient(kLineWait), "can0");
    }
};

// Both directions through the plugin, byte-exact: a frame, the line the plugin writes for it
// (decimal identifier, flags R and X, payload in hex) and the line the plugin reads.
struct WireCase {
    const char* name;
    Frame frame;
    const char* line;  // without the "can0:" the sender puts in front
};

class WireFormat : public QtVirtualCan, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireFormat, PeerFramesArriveAsSent)
{
    VirtualCanServer server;
    connectTo(server);
    ASSERT_TRUE(server.send(GetParam().line));
    const auto got = receiveNext();
    ASSERT_TRUE(got);
    expectFrame(*got, GetParam().frame);
}

TEST_P(WireFormat, SentFramesLeaveAsRecordedAndTheEchoConfirmsThem)
{
    VirtualCanServer server;
    connectTo(server);
    waitLongForAcknowledgements();
    const CAN_Message record = message(GetParam().frame);
    EXPECT_EQ(CAN_SetCANSendMessage(&record), 1);
    EXPECT_EQ(server.readLine(kLineWait), std::string("can0:") + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WireFormat,
    ::testing::Values(WireCase{"Standard", {0x123, 0, 0, 2, {0x11, 0x22}}, "291##1122"},
                      WireCase{"Extended", {0x12345678, 1, 0, 8, {1, 2, 3, 4, 5, 6, 7, 0xFE}}, "305419896#X#01020304050607fe"},
                      WireCase{"Remote", {0x7FF, 0, 1, 3, {}}, "2047#R#000000"},
                      WireCase{"DlcZero", {0x5, 0, 0, 0, {}}, "5##"},
                      WireCase{"ExtendedRemoteDlcZero", {0x1FFFFFFF, 1, 1, 0, {}}, "536870911#RX#"}),
    ParamName());

TEST_F(QtVirtualCan, BytesBeyondDlcAndARemoteFramesDataStayOffTheBus)
{
    VirtualCanServer server;
    connectTo(server);
    waitLongForAcknowledgements();
    CAN_Message data = message({0x10, 0, 0, 2, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}});
    CAN_Message remote = message({0x11, 0, 1, 4, {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8}});
    EXPECT_EQ(CAN_SetCANSendMessage(&data), 1);
    EXPECT_EQ(CAN_SetCANSendMessage(&remote), 1);
    EXPECT_EQ(server.readLine(kLineWait), "can0:16##a1a2");
    EXPECT_EQ(server.readLine(kLineWait), "can0:17#R#00000000");
}

TEST_F(QtVirtualCan, ChannelTwoTakesTheSecondDevice)
{
    VirtualCanServer server;
    ASSERT_TRUE(server.listening());
    connect(("qt:virtualcan:" + deviceAt(server.port(), "can0") + "," + deviceAt(server.port(), "can1")).c_str(), kChannelCan2);
    EXPECT_EQ(server.acceptClient(kLineWait), "can1");
}

TEST_F(QtVirtualCan, FilterAppliesToFramesFromTheDevice)
{
    VirtualCanServer server;
    connectTo(server);
    const CAN_Filter only0x100 = filterSlot(0, 0x100, 0x7FF, 0, 0, 1);
    ASSERT_EQ(CAN_SetCANFilter(&only0x100), 1);
    ASSERT_TRUE(server.send("512##01"));
    ASSERT_TRUE(server.send("256##02"));
    const auto got = receiveNext();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ID, 0x100u);
    EXPECT_EQ(got->Data[0], 2);
}

TEST_F(QtVirtualCan, ClearReceiveFifoDropsWhatArrivedBefore)
{
    VirtualCanServer server;
    connectTo(server);
    for (const char* line : {"1##01", "2##02", "3##03"})
        ASSERT_TRUE(server.send(line));
    ASSERT_TRUE(eventually([] { return AdapterDevice::instance().receiveFifoSize() == 3; }));
    std::this_thread::sleep_for(2ms);  // the next frame is stamped in a later millisecond
    EXPECT_EQ(CAN_SetCANClearReceiveFIFO(), 1);
    CAN_Message none{};
    EXPECT_EQ(CAN_Receive_Block(&none), 0);
    ASSERT_TRUE(server.send("4##04"));
    const auto got = receiveNext();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ID, 4u);
}

TEST_F(QtVirtualCan, BitRateReconnectsTheDeviceAndTheBusStaysUsable)
{
    VirtualCanServer server;
    connectTo(server);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_SetCANSpeed(14), 1);
    EXPECT_EQ(server.readLine(kLineWait), "disconnect:can0");
    server.dropClient();  // what the plugin's own server does on "disconnect:"
    EXPECT_EQ(server.acceptClient(kLineWait), "can0");
    waitLongForAcknowledgements();
    const CAN_Message record = dataFrame(0x321, 0, {0x55});
    EXPECT_EQ(CAN_SetCANSendMessage(&record), 1);
    EXPECT_EQ(server.readLine(kLineWait), "can0:801##55");
    ASSERT_TRUE(server.send("9##09"));
    const auto got = receiveNext();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ID, 9u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("lost its connection"), std::string::npos) << said;
}

// A peer for bit-rate changes, on a thread of its own: it answers each "disconnect:" as the
// plugin's own server does (drops the client) and counts the reconnects, until it hears `last`.
// While `hold` is set it leaves a disconnect unanswered, so the change stays under way.
class ReconnectingPeer {
public:
    explicit ReconnectingPeer(VirtualCanServer& server, std::string last)
        : thread_([this, &server, last = std::move(last)] {
              while (const auto line = server.readLine(kLineWait)) {
                  if (*line == last) {
                      heardLast_ = true;
                      return;
                  }
                  if (*line != "disconnect:can0")
                      continue;
                  while (hold)
                      std::this_thread::sleep_for(1ms);
                  if (server.acceptClient(kLineWait) != "can0")
                      return;
                  ++reconnects_;
              }
          })
    {
    }
    ~ReconnectingPeer()
    {
        hold = false;
        join();
    }

    // Waits until the peer heard `last` (or gave up); then the counts are final.
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int reconnects() const { return reconnects_; }
    bool heardLast() const { return heardLast_; }

    std::atomic<bool> hold{false};

private:
    std::atomic<int> reconnects_{0};
    std::atomic<bool> heardLast_{false};
    std::thread thread_;
};

// Qt's objects alive in this process, counted through QtCore's hooks for debugging tools.
class LiveQtObjects {
public:
    LiveQtObjects()
    {
        void* core = dlopen("libQt6Core.so.6", RTLD_NOW | RTLD_NOLOAD);  // loaded with the Qt module
        hooks_ = core != nullptr ? static_cast<std::uintptr_t*>(dlsym(core, "qtHookData")) : nullptr;
        if (hooks_ == nullptr)
            return;
        hooks_[kAddObject] = reinterpret_cast<std::uintptr_t>(&added);
        hooks_[kRemoveObject] = reinterpret_cast<std::uintptr_t>(&removed);
    }
    ~LiveQtObjects()
    {
        if (hooks_ == nullptr)
            return;
        hooks_[kAddObject] = 0;
        hooks_[kRemoveObject] = 0;
    }

    bool counting() const { return hooks_ != nullptr; }
    // Objects made less objects deleted since counting began.
    static long count() { return live.load(); }

private:
    static constexpr int kAddObject = 3;  // QHooks::AddQObject
    static constexpr int kRemoveObject = 4;
    static void added(QObject*) { ++live; }
    static void removed(QObject*) { --live; }
    static inline std::atomic<long> live{0};
    std::uintptr_t* hooks_ = nullptr;
};

// Each change reconnects the device; none leaves anything behind (a plugin's socket per connect).
TEST_F(QtVirtualCan, BitRateChangesLeaveNoObjectBehind)
{
    VirtualCanServer server;
    connectTo(server);
    waitLongForAcknowledgements();
    const LiveQtObjects objects;
    ASSERT_TRUE(objects.counting()) << "QtCore's qtHookData not found";
    constexpr int kChanges = 200;
    const CAN_Message marker = dataFrame(0x5A5, 0, {0xA5});
    ReconnectingPeer peer(server, "can0:1445##a5");
    const CAN_Message probe = dataFrame(0x1, 0, {});
    long before = 0;
    for (int change = 0; change < kChanges; ++change) {
        ASSERT_EQ(CAN_SetCANSpeed(change % 2 == 0 ? 12 : 14), 1) << "change " << change;
        // Calls run in order: once a frame sent after it is confirmed, the change is done.
        ASSERT_EQ(CAN_SetCANSendMessage(&probe), 1) << "change " << change;
        if (change == 0)
            before = LiveQtObjects::count();
    }
    EXPECT_EQ(CAN_SetCANSendMessage(&marker), 1);
    peer.join();
    ASSERT_TRUE(peer.heardLast());
    EXPECT_EQ(peer.reconnects(), kChanges);
    // The plugin deletes some of its objects later (deleteLater), once the bus thread is idle.
    EXPECT_TRUE(eventually([&] { return LiveQtObjects::count() - before <= 2; }))
        << LiveQtObjects::count() - before << " Qt objects left by " << kChanges - 1 << " bit-rate changes";
}

// Changes made while one is under way cost one more reconnect, at the latest rate, not one each:
// a storm of them neither grows the bus thread's queue nor keeps a disconnect waiting.
TEST_F(QtVirtualCan, BitRateChangesMadeDuringOneCostOneMoreReconnect)
{
    VirtualCanServer server;
    connectTo(server);
    waitLongForAcknowledgements();
    constexpr int kChanges = 100;
    const CAN_Message marker = dataFrame(0x5A5, 0, {0xA5});
    ReconnectingPeer peer(server, "can0:1445##a5");
    peer.hold = true;
    for (int change = 0; change < kChanges; ++change)
        ASSERT_EQ(CAN_SetCANSpeed(change % 2 == 0 ? 12 : 14), 1) << "change " << change;
    peer.hold = false;
    EXPECT_EQ(CAN_SetCANSendMessage(&marker), 1);
    peer.join();
    ASSERT_TRUE(peer.heardLast());
    EXPECT_GE(peer.reconnects(), 1);
    EXPECT_LE(peer.reconnects(), 2);
    EXPECT_EQ(CAN_Disconnect(), 1);
}

// A disconnect while a change waits for the device (here for a peer that never answers the
// change's disconnect) cuts the wait short: the change gives up without calling the bus lost.
TEST_F(QtVirtualCan, DisconnectCutsShortABitRateChangeUnderWay)
{
    VirtualCanServer server;
    connectTo(server);
    testing::internal::CaptureStderr();
    ASSERT_EQ(CAN_SetCANSpeed(14), 1);
    ASSERT_EQ(server.readLine(kLineWait), "disconnect:can0");  // left unanswered: the change waits
    EXPECT_EQ(CAN_Disconnect(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("lost its connection"), std::string::npos) << said;
}

TEST_F(QtVirtualCan, LostBusMakesSendsFailSaysSoOnceAndConnectStartsOver)
{
    VirtualCanServer server;
    connectTo(server);
    testing::internal::CaptureStderr();
    server.dropClient();
    const CAN_Message record = dataFrame(0x42, 0, {1});
    EXPECT_TRUE(eventually([&] { return CAN_SetCANSendMessage(&record) == 0; }));
    EXPECT_EQ(CAN_SetCANSendMessage(&record), 0);
    EXPECT_EQ(CAN_SetCANSpeed(12), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "lost its connection"), 1u) << said;

    connect(busAt(server.port()).c_str());
    ASSERT_EQ(server.acceptClient(kLineWait), "can0");
    waitLongForAcknowledgements();
    EXPECT_EQ(CAN_SetCANSendMessage(&record), 1);
    EXPECT_EQ(server.readLine(kLineWait), "can0:66##01");
}

TEST_F(QtVirtualCan, DisconnectWakesABlockedReceiver)
{
    VirtualCanServer server;
    connectTo(server);
    AdapterDevice::instance().setWaits(kPatience, AdapterDevice::kTransmitWait);
    std::promise<int> result;
    auto received = result.get_future();
    std::thread receiver([&] {
        CAN_Message record{};
        result.set_value(CAN_Receive_Block(&record));
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CAN_Disconnect(), 1);
    const bool woke = received.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(woke);
    if (woke) {
        EXPECT_EQ(received.get(), 0);
        receiver.join();
    } else {
        receiver.detach();
    }
}

// Refused values: CAN_Connect gives 0 and says why on one line of its own.
struct Refusal {
    const char* name;
    std::string bus;
    int channel;
    const char* says;
};

class Refused : public QtVirtualCan, public ::testing::WithParamInterface<Refusal> {};

constexpr const char* kBadPort = "the port must be a number from 1 to 65535";

TEST_P(Refused, ConnectGivesZeroAndOneLineWithTheReason)
{
    busVariable.set(GetParam().bus);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_Connect(GetParam().channel), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    std::smatch line;
    ASSERT_TRUE(std::regex_search(said, line, std::regex("QDM2600_BEX_CAN: [^\n]*\n"))) << said;
    EXPECT_EQ(occurrences(said, "QDM2600_BEX_CAN: "), 1u) << said;
    EXPECT_NE(line.str().find(GetParam().says), std::string::npos) << said;
    EXPECT_NE(line.str().find(GetParam().bus), std::string::npos) << said;
    const CAN_Message record = dataFrame(1, 0, {});
    EXPECT_EQ(CAN_SetCANSendMessage(&record), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(Refusal{"UnknownPluginListsTheInstalledOnes", "qt:nosuchplugin", kChannelCan1, "(installed: "},
                      Refusal{"UnknownPluginNamesVirtualcanAmongThem", "qt:nosuchplugin", kChannelCan1, "virtualcan"},
                      Refusal{"NoPlugin", "qt:", kChannelCan1, "no Qt SerialBus plugin named"},
                      Refusal{"NotAVirtualcanDeviceName", "qt:virtualcan:bogus", kChannelCan1, "canN or tcp://host:port/canN"},
                      Refusal{"PluginsOwnErrorForAChannelItLacks", "qt:virtualcan:can7", kChannelCan1, "Invalid interface 'can7'"},
                      Refusal{"NoDeviceForChannelTwo", "qt:virtualcan:can0", kChannelCan2, "no device named for CAN2"},
                      Refusal{"DeviceThatNeverConnects", "qt:virtualcan:tcp://192.0.2.1:31499/can0", kChannelCan1,
                              "did not connect within"},
                      // The plugin would take these on its default port.
                      Refusal{"PortAboveTheLast", "qt:virtualcan:tcp://127.0.0.1:99999/can0", kChannelCan1, kBadPort},
                      Refusal{"NegativePort", "qt:virtualcan:tcp://127.0.0.1:-1/can0", kChannelCan1, kBadPort},
                      Refusal{"PortZero", "qt:virtualcan:tcp://127.0.0.1:0/can0", kChannelCan1, kBadPort},
                      Refusal{"PortNotANumber", "qt:virtualcan:tcp://127.0.0.1:http/can0", kChannelCan1, kBadPort},
                      Refusal{"EmptyPort", "qt:virtualcan:tcp://127.0.0.1:/can0", kChannelCan1, kBadPort}),
    ParamName());

// A device name of any length is quoted escaped and cut, also where the plugin's own message or
// warning repeats it.
struct LongName {
    const char* name;
    std::string bus;
};

class LongDeviceName : public QtVirtualCan, public ::testing::WithParamInterface<LongName> {};

TEST_P(LongDeviceName, IsCutInTheOneLine)
{
    busVariable.set(GetParam().bus);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_Connect(kChannelCan1), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // One refusal; the plugin's own warning may come too, and the count of its lines left out.
    EXPECT_EQ(occurrences(said, "QDM2600_BEX_CAN: QDM2600_BEX_CAN_BUS="), 1u) << said.substr(0, 2000);
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 600u) << line.substr(0, 2000);  // each quoted part cut
    EXPECT_NE(said.find("..."), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongDeviceName,
    ::testing::Values(LongName{"NotADeviceName", "qt:virtualcan:" + std::string(100'000, 'x')},
                      LongName{"ChannelThePluginRefuses", "qt:virtualcan:can" + std::string(100'000, '7')},
                      LongName{"WithTerminalEscapes", "qt:virtualcan:tcp://127.0.0.1:1/" + std::string(200, '\x1b') + "can0"}),
    ParamName());

// Qt's own tool as the peer. canbusutil in Qt 6.4 writes its one frame right after
// connectDevice(), while virtualcan is still connecting, so it never sends on virtualcan; it
// listens fine.
struct ListenedLine {
    std::uint32_t id;
    bool extended;  // canbusutil shows extended identifiers with 8 digits
    unsigned dlc;
    std::string rest;
};

std::optional<ListenedLine> parseListened(const std::string& line)
{
    static const std::regex format(R"(^\s*([0-9A-F]+)\s+\[(\d)\]\s*(.*)$)");
    std::smatch parts;
    if (!std::regex_match(line, parts, format))
        return std::nullopt;
    return ListenedLine{static_cast<std::uint32_t>(std::stoul(parts[1], nullptr, 16)), parts[1].length() == 8,
                        static_cast<unsigned>(std::stoul(parts[2])), parts[3]};
}

std::string hexBytes(const Frame& frame)
{
    std::string text;
    for (std::size_t i = 0; i < frame.dlc; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", frame.data[i]);
        text.append(i == 0 ? "" : " ").append(byte);
    }
    return text;
}

TEST_F(QtVirtualCan, CanbusutilHearsTheLibrarysFramesByteExact)
{
    const ReservedPort reserved;
    ASSERT_NE(reserved.number(), 0);
    const std::uint16_t port = reserved.number();
    ChildProcess listener({kCanbusutil, "-l", "virtualcan", deviceAt(port)});
    ASSERT_TRUE(listener.started());
    // The first to connect hosts the bus; this process may host another port already.
    ASSERT_TRUE(eventually([&] {
        busVariable.set(busAt(port));
        return CAN_Connect(kChannelCan1) == 1;
    }));
    // canbusutil prints nothing until it has joined: probe until it shows a frame.
    const CAN_Message probe = dataFrame(0x700, 0, {0xEE});
    std::optional<std::string> heard;
    for (int attempt = 0; attempt < 100 && !heard; ++attempt) {
        CAN_SetCANSendMessage(&probe);
        heard = listener.readLine(100ms);
    }
    ASSERT_TRUE(heard) << "canbusutil did not join the bus";
    waitLongForAcknowledgements();
    const std::array<Frame, 5> frames{Frame{0x123, 0, 0, 2, {0x11, 0x22}},
                                      Frame{0x12345678, 1, 0, 8, {1, 2, 3, 4, 5, 6, 7, 0xFE}},
                                      Frame{0x7FF, 0, 1, 3, {}}, Frame{0x5, 0, 0, 0, {}}, Frame{0x1FFFFFFF, 1, 1, 0, {}}};
    for (const Frame& frame : frames) {
        const CAN_Message record = message(frame);
        ASSERT_EQ(CAN_SetCANSendMessage(&record), 1);
    }
    std::size_t matched = 0;
    while (matched < frames.size()) {
        const auto line = listener.readLine(kLineWait);
        ASSERT_TRUE(line) << "canbusutil showed " << matched << " of the frames";
        const auto shown = parseListened(*line);
        ASSERT_TRUE(shown) << *line;
        if (shown->id == 0x700 && !shown->extended)
            continue;  // a probe still on its way
        const Frame& sent = frames[matched++];
        EXPECT_EQ(shown->id, sent.id) << *line;
        EXPECT_EQ(shown->extended, sent.ide == 1) << *line;
        EXPECT_EQ(shown->dlc, sent.dlc) << *line;
        EXPECT_EQ(shown->rest, sent.rtr == 1 ? "Remote Request" : hexBytes(sent)) << *line;
    }
}

// The C program runs the library on the bus thread with its own private application object.
// A process hosts one virtualcan server at most (on the first loopback port it connects to), so
// the peers host the bus and this process joins it.
class CProgramPeer : public QtVirtualCan {
protected:
    static std::unique_ptr<ChildProcess> startClient(std::uint16_t port)
    {
        return std::make_unique<ChildProcess>(std::vector<std::string>{ChildProcess::buildDirectory() + "bus_client", "4"},
                                              std::vector<std::string>{"QDM2600_BEX_CAN_BUS=" + busAt(port)});
    }
    // A client that has connected; the first on a port hosts the bus.
    static std::unique_ptr<ChildProcess> startConnectedClient(std::uint16_t port)
    {
        auto client = startClient(port);
        EXPECT_EQ(client->readLine(kLineWait), "connected 1");
        return client;
    }
    static void expectAnswer(ChildProcess& client, const std::string& command, const std::string& answer,
                             std::chrono::milliseconds wait = kLineWait)
    {
        ASSERT_TRUE(client.writeLine(command));
        EXPECT_EQ(client.readLine(wait), answer) << command;
    }
};

TEST_F(CProgramPeer, ExchangesFramesWithTheLibraryInThisProcess)
{
    const ReservedPort reserved;
    ASSERT_NE(reserved.number(), 0);
    const std::uint16_t port = reserved.number();
    auto client = startClient(port);
    ASSERT_EQ(client->readLine(kLineWait), "connected 1");
    connect(busAt(port).c_str());
    // Our frame reaching the client also shows that its server has registered us.
    waitLongForAcknowledgements();
    const CAN_Message toClient = remoteFrame(0x2A, 0, 6);
    ASSERT_EQ(CAN_SetCANSendMessage(&toClient), 1);
    ASSERT_TRUE(client->writeLine("recv 100"));
    EXPECT_EQ(client->readLine(kLineWait), "frame 2A 0 1 6 0000000000000000");

    ASSERT_TRUE(client->writeLine("send 1ABCDEF0 1 0 8 8877665544332211"));
    const auto sent = client->readLine(kLineWait);  // 2 when its bus thread took over 5 ms to confirm
    EXPECT_TRUE(sent == "sent 1" || sent == "sent 2") << sent.value_or("nothing");
    const auto fromClient = receiveNext();
    ASSERT_TRUE(fromClient);
    expectFrame(*fromClient, {0x1ABCDEF0, 1, 0, 8, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}});
    client->writeLine("quit");
    EXPECT_EQ(client->waitForExit(kLineWait), 0);
}

TEST_F(CProgramPeer, EndsCleanlyWithACallerBlockedInReceive)
{
    const ReservedPort reserved;
    ASSERT_NE(reserved.number(), 0);
    const std::uint16_t port = reserved.number();
    for (int run = 0; run < 3; ++run) {  // each run hosts the bus and ends while hosting it
        auto client = startClient(port);
        ASSERT_EQ(client->readLine(kLineWait), "connected 1");
        ASSERT_TRUE(client->writeLine("block"));
        ASSERT_EQ(client->readLine(kLineWait), "blocking");
        ASSERT_TRUE(client->writeLine("quit"));
        EXPECT_EQ(client->waitForExit(kLineWait), 0) << "run " << run;
    }
}

TEST_F(CProgramPeer, HostingTheBusAndEndingTakesItAwayFromTheOthers)
{
    const ReservedPort reserved;
    ASSERT_NE(reserved.number(), 0);
    const std::uint16_t port = reserved.number();
    auto host = startClient(port);  // the first to connect hosts the server
    ASSERT_EQ(host->readLine(kLineWait), "connected 1");
    testing::internal::CaptureStderr();
    connect(busAt(port).c_str());
    ASSERT_TRUE(host->writeLine("quit"));
    EXPECT_EQ(host->waitForExit(kLineWait), 0);
    const CAN_Message record = dataFrame(0x1, 0, {});
    EXPECT_TRUE(eventually([&] { return CAN_SetCANSendMessage(&record) == 0; }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "lost its connection"), 1u) << said;
}

// A frame reported sent (1) has left for the bus: a disconnect right after it never takes it back.
// The test's server is the second process's ear on the bus; it reads what the client wrote
// before its connection closed.
TEST_F(CProgramPeer, EveryFrameSentWithOneIsHeardAfterAnImmediateDisconnect)
{
    constexpr int kRounds = 200;
    constexpr int kFrames = 10;
    VirtualCanServer server;
    ASSERT_TRUE(server.listening());
    const std::uint16_t port = server.port();
    auto client = startClient(port);
    ASSERT_EQ(client->readLine(kLineWait), "connected 1");
    ASSERT_EQ(server.acceptClient(kLineWait), "can0");
    std::uint64_t sequence = 0;
    int confirmed = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            ASSERT_TRUE(client->writeLine("connect"));
            ASSERT_EQ(client->readLine(kLineWait), "connected 1") << "round " << round;
            ASSERT_EQ(server.acceptClient(kLineWait), "can0") << "round " << round;
        }
        ASSERT_TRUE(client->writeLine("burst " + std::to_string(kFrames)));
        const auto answer = client->readLine(kLineWait);
        ASSERT_TRUE(answer && answer->rfind("burst ", 0) == 0) << answer.value_or("nothing");
        const std::string results = answer->substr(6);
        ASSERT_EQ(results.size(), std::size_t(kFrames)) << *answer;
        std::string heard;
        while (const auto line = server.readLine(kLineWait)) {
            if (line->rfind("disconnect:", 0) == 0)
                break;
            heard += *line + "\n";
        }
        for (int i = 0; i < kFrames; ++i, ++sequence) {
            if (results[std::size_t(i)] != '1')
                continue;
            ++confirmed;
            char line[64];
            std::snprintf(line, sizeof line, "can0:256##%016llx\n",
                          static_cast<unsigned long long>(__builtin_bswap64(sequence)));
            EXPECT_NE(heard.find(line), std::string::npos) << "round " << round << ": frame " << i << " of " << results
                                                         << " not heard; heard:\n" << heard;
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(confirmed, 0) << "no send gave 1";
}

// A bit-rate change disconnects and reconnects the device; frames arriving meanwhile must wait
// for the connection, not spin the bus thread. A hung bus thread shows as a disconnect that never
// answers.
TEST_F(CProgramPeer, BitRateChangesWhileFramesArriveLeaveTheBusThreadFree)
{
    const ReservedPort reserved;
    ASSERT_NE(reserved.number(), 0);
    const std::uint16_t port = reserved.number();
    auto sender = startConnectedClient(port);
    auto changer = startConnectedClient(port);
    expectAnswer(*changer, "block", "blocking");
    expectAnswer(*sender, "flood", "flooding");
    expectAnswer(*changer, "speeds 40", "speeds 40", 60s);
    expectAnswer(*changer, "disconnect", "disconnected 1", 60s);
}

// Two programs opening and closing as fast as they can on one bus, each Open setting the bit rate
// as the window does, so frames arrive while the other reconnects.
TEST_F(CProgramPeer, TwoProcessesStormingConnectAndDisconnectOnOnePortNeverHang)
{
    const ReservedPort reserved;
    ASSERT_NE(reserved.number(), 0);
    const std::uint16_t port = reserved.number();
    auto first = startConnectedClient(port);
    auto second = startConnectedClient(port);
    for (auto* client : {first.get(), second.get()}) {
        expectAnswer(*client, "block", "blocking");
        ASSERT_TRUE(client->writeLine("storm 100"));
    }
    for (auto* client : {first.get(), second.get()})
        EXPECT_EQ(client->readLine(60s), "stormed 100");
    for (auto* client : {first.get(), second.get()})
        expectAnswer(*client, "disconnect", "disconnected 1", 60s);
}

} // namespace
