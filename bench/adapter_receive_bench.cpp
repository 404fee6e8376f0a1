// Receive throughput of the adapter library: frames/s through CAN_Receive_Block with the simulated
// peer in flood mode, and the peer's frame rate at 100% load of a 1 Mbit/s bus next to the
// physical limit of classic CAN.
#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/sim/GeneratedSequence.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned kCode1M = 15;

bool connectTo(const char* bus)
{
    setenv("QDM2600_BEX_CAN_BUS", bus, 1);
    if (CAN_Connect(kChannelCan1) == 1)
        return true;
    std::printf("CAN_Connect refused %s\n", bus);
    return false;
}

struct Count {
    std::uint64_t frames = 0;
    std::uint64_t lost = 0;  // gaps in the sequence numbers
    double seconds = 0;
    double perSecond() const { return static_cast<double>(frames) / seconds; }
};

Count receiveFor(Clock::duration span, bool checkSequence)
{
    Count count;
    std::uint64_t expected = 0;
    CAN_Message message{};
    const auto start = Clock::now();
    const auto end = start + span;
    while (Clock::now() < end) {
        // Check the clock once per 1024 frames only, to measure the receive path, not the clock.
        for (int i = 0; i < 1024; ++i) {
            if (CAN_Receive_Block(&message) != 1)
                continue;
            ++count.frames;
            if (!checkSequence)
                continue;
            const std::uint64_t sequence = generatedSequenceOf(message);
            if (expected != 0 && sequence > expected)
                count.lost += sequence - expected;
            expected = sequence + 1;
        }
    }
    count.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return count;
}

void drainFor(Clock::duration span) { receiveFor(span, false); }

void floodReceive()
{
    if (!connectTo("sim:flood"))
        return;
    drainFor(200ms);
    const Count count = receiveFor(3s, true);
    std::printf("flood mode, 8-byte frames through CAN_Receive_Block: %llu frames in %.2f s = %.0f frames/s, %llu lost\n",
                static_cast<unsigned long long>(count.frames), count.seconds, count.perSecond(),
                static_cast<unsigned long long>(count.lost));
    CAN_Disconnect();
}

void fullLoadAt1M(int dlc, int bitsWithoutStuffing)
{
    char bus[64];
    std::snprintf(bus, sizeof bus, "sim:load=100,peer=1000,dlc=%d", dlc);
    if (!connectTo(bus))
        return;
    CAN_SetCANSpeed(kCode1M);
    drainFor(300ms);  // frames sent before the adapter's rate matched show only as errors
    const Count count = receiveFor(3s, dlc >= 4);
    const double limit = 1e6 / bitsWithoutStuffing;
    std::printf("%s: %.0f frames/s received (%llu lost); physical limit %.0f frames/s "
                "(%d bit times with inter-frame space, no stuffing); simulated = %.1f%% of it\n",
                bus, count.perSecond(), static_cast<unsigned long long>(count.lost), limit, bitsWithoutStuffing,
                100.0 * count.perSecond() / limit);
    CAN_Disconnect();
}

} // namespace

int main()
{
    floodReceive();
    fullLoadAt1M(0, 47);
    fullLoadAt1M(8, 111);
    return 0;
}
