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

#include <cstdint>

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
};
