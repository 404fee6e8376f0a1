// The node at the other end of a simulated bus. It sends a heartbeat once a second (or, in load
// mode, generated frames at the chosen share of bus capacity), keeps the data of the last data
// frames it heard and answers a remote frame with a data frame of the same identifier and DLC,
// carrying the data last heard with that identifier (zeros when none), like a node serving values.
//
// Heartbeat: extended ID 0x12345600 + channel number (1 = CAN1, 2 = CAN2), DLC 4, data a
// counter from 1, little-endian. Generated frames (load and flood modes): standard data frames,
// ID 0x555, DLC from the options; data byte i holds bits 8i..8i+7 of a sequence number that
// starts at 1, so DLC 4 carries it whole up to 2^32 - 1, DLC 1 to 3 carry its low bytes
// (wrapping) and DLC 0 carries none.
#pragma once

#include "adapterlib/device/CanFrame.h"
#include "adapterlib/sim/SimulatedBusOptions.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

class SimulatedPeer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint32_t kHeartbeatBaseId = 0x12345600;
    static constexpr std::uint32_t kGeneratedId = 0x555;
    static constexpr std::chrono::seconds kHeartbeatPeriod{1};

    enum class Source { Answer, Heartbeat, Load };  // in order of precedence at equal times
    struct Scheduled {
        CanFrame frame;
        Clock::time_point ready;  // the peer starts it when the bus is idle at or after this time
        Source source;
    };

    SimulatedPeer(const SimulatedBusOptions& options, int channelNumber, Clock::time_point start);

    // The frame the peer wants to send next; nullopt when it has none (flood mode, or
    // nothing due ever).
    std::optional<Scheduled> nextFrame() const;
    // The frame from nextFrame() occupied the bus from start to end.
    void sent(Source source, Clock::time_point start, Clock::time_point end);
    // The peer acknowledged a frame of the adapter's that ended at `end`.
    void heard(const CanFrame& frame, Clock::time_point end);

    // The generated frame with this sequence number and data length.
    static CanFrame generatedFrame(std::uint64_t sequence, std::uint8_t dlc);

private:
    struct Answer {
        CanFrame frame;
        Clock::time_point ready;
    };
    struct Remembered {
        bool used = false;
        CanFrame frame;
    };

    CanFrame answerFor(const CanFrame& request) const;
    void remember(CanFrame frame);

    static constexpr std::size_t kMaxPendingAnswers = 16;
    static constexpr std::size_t kRememberedFrames = 16;

    SimulatedBusOptions options_;
    int channelNumber_;
    bool heartbeatOn_;
    Clock::time_point nextHeartbeat_;
    std::uint32_t heartbeatCounter_ = 1;
    Clock::time_point nextLoadFrame_;
    std::uint64_t nextSequence_ = 1;
    std::deque<Answer> answers_;
    std::array<Remembered, kRememberedFrames> remembered_{};
    std::size_t nextToReplace_ = 0;
};
