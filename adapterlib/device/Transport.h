// The bus side of one adapter channel: a CAN controller on a bus. The adapter keeps filters,
// mailboxes, the receive FIFO and the error-code register; a transport moves frames and reports
// what happened through its TransportListener. The simulated bus is one, a SocketCAN interface
// another, a Qt SerialBus device the third (qt/QtCanTransport.cpp: bit rate as a configuration
// parameter, writeFrame per token, framesReceived / framesWritten / errorOccurred mapped onto the
// listener).
//
// Created connected and ready; destroying it closes it and stops its threads, after which it
// calls its listener no more.
#pragma once

#include "adapterlib/device/CanFrame.h"
#include "adapterlib/device/TransportListener.h"

#include <chrono>
#include <cstdint>
#include <optional>

class Transport {
public:
    enum class TransmitStatus {
        Queued,     // handed over; transmitted(token) follows once it is acknowledged
        QueueFull,  // the driver's queue is full; nothing was queued
        Failed,     // cannot send at all (e.g. the interface is down); said on stderr
    };

    virtual ~Transport() = default;

    // False when the transport cannot run at that rate; the old rate then stays.
    virtual bool setBitRate(std::uint32_t bitsPerSecond) = 0;
    // Queues a frame for transmission; the listener hears transmitted(token) once it is
    // acknowledged. The controller retries on errors until the frame goes out or is aborted.
    virtual TransmitStatus transmit(TransmitToken token, const CanFrame& frame) = 0;
    // Drops every frame not yet transmitted, as far as the transport can; their tokens are never
    // reported.
    virtual void abortTransmit() = 0;

    // For a device that keeps its own firmware version, error state or receive buffer; the
    // defaults are the adapter's own. nullopt makes the call fail.
    // `controller` is the adapter's firmware version.
    virtual std::optional<std::uint8_t> firmwareVersion(std::uint8_t controller) { return controller; }
    // `last` is the code the adapter holds from busError (0 after a good transfer).
    virtual std::optional<std::uint8_t> errorCode(std::uint8_t last) { return last; }
    // Drops every frame received and not yet handed to the listener.
    virtual void discardReceived() {}
    // How long a send waits for transmitted() at least: a device that answers over a slow line.
    virtual std::chrono::nanoseconds acknowledgementWait() const { return std::chrono::nanoseconds(0); }
};
