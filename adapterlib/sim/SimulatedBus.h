// The simulated transport: one channel's bus with the adapter's controller and a peer node on it,
// run in real time by a bus thread. Frames take the time their bits take at the bit rate (stuff
// bits counted); when the bus goes idle, the ready frames arbitrate and the lowest identifier wins.
//
// With the peer at the adapter's bit rate the peer acknowledges the adapter's frames and the
// adapter receives the peer's. Otherwise (or with no peer) each of the adapter's attempts ends in
// an ACK error (0x30) and is retried at once until it is aborted, and each of the peer's frames
// shows only as a stuff error (0x10, adapter faster than the peer) or a form error (0x20, slower).
// In flood mode a second thread hands generated frames to the receive FIFO as fast as it empties.
#pragma once

#include "adapterlib/sim/SimulatedBusOptions.h"
#include "adapterlib/sim/SimulatedPeer.h"
#include "adapterlib/device/Transport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SimulatedBus final : public Transport {
public:
    using Clock = std::chrono::steady_clock;

    SimulatedBus(const SimulatedBusOptions& options, int channelNumber, std::uint32_t adapterBitRate,
                 TransportListener& listener);
    ~SimulatedBus() override;
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // The time to the next pass after one that played `events` (frames and errors) in `playedIn`.
    static Clock::duration passInterval(std::size_t events, Clock::duration playedIn);

    bool setBitRate(std::uint32_t bitsPerSecond) override;
    TransmitStatus transmit(TransmitToken token, const CanFrame& frame) override;
    void abortTransmit() override;

private:
    struct Outgoing {
        TransmitToken token;
        CanFrame frame;
        Clock::time_point ready;
    };
    struct OnWire {
        CanFrame frame;
        bool fromAdapter;
        TransmitToken token;               // adapter frames
        SimulatedPeer::Source peerSource;  // peer frames
        bool decoded;                      // acknowledged by the peer / received by the adapter
        Clock::time_point start;
        Clock::time_point end;
    };
    struct Event {
        enum class Kind { Received, Transmitted, Error } kind;
        CanFrame frame;
        TransmitToken token;
        std::uint8_t errorCode;
    };

    void runBus();
    void runFlood();
    // Plays the bus up to `now`, queueing what the adapter learns in events_.
    void advance(Clock::time_point now);
    bool startNextFrame(Clock::time_point now);
    // The peer's next frame, when there is a peer node.
    std::optional<SimulatedPeer::Scheduled> nextPeerFrame() const;
    // When the first of the peer's frame and the mailboxes' frames is ready; nullopt when none is.
    std::optional<Clock::time_point> earliestReady(const std::optional<SimulatedPeer::Scheduled>& peerFrame) const;
    void finish(const OnWire& onWire);
    std::optional<Clock::time_point> nextWake() const;
    void deliver(const std::vector<Event>& events);

    bool peerDecodesAdapter() const;
    std::uint8_t mismatchErrorCode() const;

    TransportListener& listener_;
    const SimulatedBusOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint32_t adapterBitRate_;
    SimulatedPeer peer_;
    std::vector<Outgoing> outgoing_;
    std::optional<OnWire> onWire_;
    Clock::time_point busIdleSince_;
    std::int64_t wallClockOffsetNs_ = 0;  // the wall clock less the bus clock, in ns, as of the pass
    std::vector<Event> events_;
    std::vector<Event> delivering_;      // bus thread only
    std::vector<CanFrame> receivedRun_;  // bus thread only
    std::thread busThread_;
    std::thread floodThread_;
};
