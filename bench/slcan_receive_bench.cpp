// slcan receive through a pty: the device emulator (slcan_emulator, a process of its own, so that
// its work is not counted) plays a full 1 Mbit/s bus, 8,000 8-byte frames/s, and our library
// receives it through CAN_Receive_Block; then python-can's slcan interface (Debian's python3-can,
// what a user would script instead) receives the same traffic from a fresh emulator. Prints each
// receiver's CPU time per frame (the whole process's: every thread of the library, or the Python
// interpreter) and the frames lost (played but not received, those the emulator dropped because
// the port was full among them).
// Usage: slcan_receive_bench [seconds, default 60] [--hogs N] [--ours-only]   (--ours-only: without
// python-can, as in the test VM, which has no Python)
#include "adapter/QDM2600_BEX_CAN.h"
#include "bench/Hogs.h"
#include "bench/ProcessUsage.h"
#include "tests/adapterlib/support/posix/ChildProcess.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int kFramesPerSecond = 8000;
constexpr unsigned kCode1M = 15;

// What one receiver got of the played frames.
struct Tally {
    unsigned long long played = 0;
    unsigned long long dropped = 0;  // by the emulator: the port had no room
    unsigned long long received = 0;
    unsigned long long outOfOrder = 0;  // a number below the one expected: doubled or late
    double cpuSeconds = 0;
    double emulatorCpuSeconds = 0;  // the emulator's own, from its start
    bool valid = false;
};

// User and system time of a running process (fields 14 and 15 of /proc/<pid>/stat).
double CpuSecondsOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the name, which may hold blanks
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        ticks += number >= 14 ? std::stod(field) : 0;
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The emulator's "played <n> dropped <m>" line.
bool readPlayed(ChildProcess& emulator, std::chrono::seconds patience, Tally& tally)
{
    const auto line = emulator.readLine(patience);
    if (!line)
        return false;
    std::istringstream words(*line);
    std::string played, dropped;
    return static_cast<bool>(words >> played >> tally.played >> dropped >> tally.dropped) && played == "played";
}

std::optional<std::string> emulatorPort(ChildProcess& emulator)
{
    const auto line = emulator.readLine(10s);
    if (!line || line->rfind("port ", 0) != 0) {
        std::printf("slcan_emulator did not start (it belongs beside this program)\n");
        return std::nullopt;
    }
    return line->substr(5);
}

std::string playCommand(int seconds) { return "play " + std::to_string(kFramesPerSecond) + " " + std::to_string(seconds); }

// A fresh emulator, its port handed to `receive(emulator, port, seconds, tally)`, which opens the
// port, has the emulator play and counts what comes.
template <typename Receive>
Tally withEmulator(int seconds, Receive receive)
{
    Tally tally;
    ChildProcess emulator({ChildProcess::buildDirectory() + "slcan_emulator"});
    if (const auto port = emulatorPort(emulator))
        receive(emulator, *port, seconds, tally);
    tally.emulatorCpuSeconds = CpuSecondsOf(emulator.pid());
    return tally;
}

void receiveWithOurLibrary(ChildProcess& emulator, const std::string& port, int seconds, Tally& tally)
{
    setenv("QDM2600_BEX_CAN_BUS", ("slcan:" + port).c_str(), 1);
    if (CAN_Connect(kChannelCan1) != 1 || CAN_SetCANSpeed(kCode1M) != 1) {
        std::printf("our library did not open %s at 1 Mbit/s\n", port.c_str());
        return;
    }
    const double cpuBefore = CpuSeconds();
    emulator.writeLine(playCommand(seconds));
    auto played = std::async(std::launch::async, [&] { return readPlayed(emulator, std::chrono::seconds(seconds + 30), tally); });
    std::uint64_t expected = 0;
    CAN_Message message{};
    // Until the emulator has played everything and 100 ms passed without a frame.
    for (;;) {
        if (CAN_Receive_Block(&message) != 1) {
            if (played.wait_for(0s) == std::future_status::ready)
                break;
            continue;
        }
        std::uint64_t number = 0;
        for (int i = 0; i < 8; ++i)
            number = number << 8 | message.Data[i];
        ++tally.received;
        tally.outOfOrder += number < expected ? 1 : 0;
        expected = number + 1;
    }
    tally.cpuSeconds = CpuSeconds() - cpuBefore;
    tally.valid = played.get();
    CAN_Disconnect();
}

// Opens the port at 1 Mbit/s, says "ready", receives until a second passes without a frame, then
// prints "<received> <out of order> <CPU seconds from ready to the last frame>".
constexpr const char* kPythonReceiver = R"(
import sys, time, can
bus = can.Bus(interface="slcan", channel=sys.argv[1], bitrate=1000000, sleep_after_open=0)
print("ready", flush=True)
start = time.process_time()
last = start
received = 0
disorder = 0
expected = 0
timeout = 60
while True:
    m = bus.recv(timeout)
    if m is None:
        break
    timeout = 1
    number = int.from_bytes(m.data, "big")
    received += 1
    if number < expected:
        disorder += 1
    expected = number + 1
    last = time.process_time()
bus.shutdown()
print(received, disorder, last - start, flush=True)
)";

void receiveWithPythonCan(ChildProcess& emulator, const std::string& port, int seconds, Tally& tally)
{
    ChildProcess python({"/usr/bin/python3", "-c", kPythonReceiver, port});
    if (python.readLine(30s) != "ready") {
        std::printf("python-can did not open %s (python3-can installed?)\n", port.c_str());
        return;
    }
    emulator.writeLine(playCommand(seconds));
    const bool played = readPlayed(emulator, std::chrono::seconds(seconds + 30), tally);
    const auto result = python.readLine(std::chrono::seconds(seconds + 90));
    std::istringstream words(result.value_or(""));
    tally.valid = played && static_cast<bool>(words >> tally.received >> tally.outOfOrder >> tally.cpuSeconds);
}

void print(const char* who, const Tally& tally)
{
    if (!tally.valid) {
        std::printf("  %-24s no figures (see above)\n", who);
        return;
    }
    const unsigned long long lost = tally.played > tally.received ? tally.played - tally.received : 0;
    std::printf("  %-24s %llu played, %llu received, %llu lost (%llu dropped at the full port), %llu out of order; "
                "%.2f us CPU per frame (the emulator used %.2f s CPU)\n",
                who, tally.played, tally.received, lost, tally.dropped, tally.outOfOrder,
                tally.received > 0 ? 1e6 * tally.cpuSeconds / static_cast<double>(tally.received) : 0.0,
                tally.emulatorCpuSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    CpuHogs hogs(argc, argv);
    const bool oursOnly = argc > 1 && std::strcmp(argv[argc - 1], "--ours-only") == 0;
    argc -= oursOnly ? 1 : 0;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::printf("slcan receive through a pty: %d 8-byte frames/s (a full 1 Mbit/s bus) for %d s, from the device "
                "emulator in a process of its own\n",
                kFramesPerSecond, seconds);
    hogs.Start();
    const Tally ours = withEmulator(seconds, receiveWithOurLibrary);
    const Tally theirs = oursOnly ? Tally{} : withEmulator(seconds, receiveWithPythonCan);
    hogs.Stop();
    print("our library:", ours);
    if (!oursOnly)
        print("python-can slcan:", theirs);
    if (ours.valid && theirs.valid && ours.received > 0 && theirs.received > 0 && theirs.cpuSeconds > 0)
        std::printf("  our CPU per frame is %.3f of python-can's\n",
                    (ours.cpuSeconds / static_cast<double>(ours.received)) /
                        (theirs.cpuSeconds / static_cast<double>(theirs.received)));
    return 0;
}
