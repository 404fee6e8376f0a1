// What a transport reports to the adapter. Called from the transport's own threads, never while
// the transport holds a lock of its own, so the adapter may call back into the transport.
#pragma once

#include "adapterlib/device/CanFrame.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

using TransmitToken = std::uint64_t;

class TransportListener {
public:
    // Frames received from the bus without error, before acceptance filtering, oldest first.
    // A frame's receivedAtNs, when not 0, is when the bus side received it (CLOCK_REALTIME).
    virtual void framesReceived(std::span<const CanFrame> frames) = 0;
    // Frames the transport's own source dropped before they reached the adapter (e.g. a full
    // socket buffer); counted like receive FIFO overflows.
    virtual void framesLost(std::uint64_t count) = 0;
    // The frame handed over with this token was transmitted and acknowledged.
    virtual void transmitted(TransmitToken token) = 0;
    // The controller saw a bus error; the code is the error-code register's value (0x10 ... 0x60).
    virtual void busError(std::uint8_t code) = 0;
    // For a source that can wait for its reader: blocks until the receive FIFO has room and
    // returns how many frames fit, 0 when the deadline passed or the adapter is closing.
    virtual std::size_t waitForReceiveRoom(std::chrono::steady_clock::time_point deadline) = 0;
    // The frame handed over with this token was refused: it will not be sent.
    virtual void transmitRefused(TransmitToken token) = 0;

protected:
    ~TransportListener() = default;
};
