// Receive side of the SocketCAN flood benchmark (bench/vm/guest-bench.sh runs it in the test VM
// next to candump): takes frames through CAN_Receive_Block on CAN1 of the bus that
// QDM2600_BEX_CAN_BUS names until EXPECTED frames came or the bus was idle for IDLE_MS after the
// first, and prints one line of figures:
//   frames=N skipped=N seconds=S cpu_seconds=S sequences=FIRST-LAST
// skipped counts the frames missing between the first and the last received, from the gaps in their
// sequence numbers (cangen -D i: a counter in the data bytes, least significant byte first); seconds runs from the first frame to the last; cpu_seconds is the
// whole process's user + system time from the connection's start to the end, reader thread included.
// "connected" goes to stdout first, once CAN_Connect returned, so the script knows when to send.
#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/sim/GeneratedSequence.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The coarse clock is read from memory: the precise one can cost a system call a frame where the
// timer is emulated (the test VM's HPET), which would be charged to the library.
double coarseSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sequence counter wraps at 2^(8 * DLC); cangen's 8-byte frames never wrap in a benchmark run.
std::uint64_t framesSkipped(std::uint64_t expected, std::uint64_t sequence)
{
    return sequence > expected ? sequence - expected : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EXPECTED_FRAMES IDLE_MS (bus from QDM2600_BEX_CAN_BUS)\n", argv[0]);
        return 2;
    }
    const std::uint64_t expectedFrames = std::strtoull(argv[1], nullptr, 10);
    const double idleSeconds = static_cast<double>(std::strtol(argv[2], nullptr, 10)) / 1e3;

    if (CAN_Connect(kChannelCan1) != 1) {
        std::fprintf(stderr, "CAN_Connect refused the bus %s\n", std::getenv("QDM2600_BEX_CAN_BUS"));
        return 1;
    }
    const double cpuAtStart = cpuSeconds();
    std::printf("connected\n");
    std::fflush(stdout);

    std::uint64_t frames = 0;
    std::uint64_t skipped = 0;
    std::uint64_t expected = 0;
    std::uint64_t firstSequence = 0;
    double first = 0;
    double last = 0;
    CAN_Message message{};
    while (frames < expectedFrames) {
        if (CAN_Receive_Block(&message) == 1) {
            last = coarseSeconds();
            if (frames == 0) {
                first = last;
                firstSequence = generatedSequenceOf(message);
            } else {
                skipped += framesSkipped(expected, generatedSequenceOf(message));
            }
            expected = generatedSequenceOf(message) + 1;
            ++frames;
        } else if (frames > 0 && coarseSeconds() - last >= idleSeconds) {
            break;
        }
    }
    const double cpu = cpuSeconds() - cpuAtStart;
    CAN_Disconnect();
    std::printf("frames=%llu skipped=%llu seconds=%.6f cpu_seconds=%.6f sequences=%llu-%llu\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(skipped), last - first, cpu,
                static_cast<unsigned long long>(firstSequence), static_cast<unsigned long long>(expected - 1));
    return 0;
}
