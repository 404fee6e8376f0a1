// A Linux CAN network interface (USB, PCI or on-board controller, or vcan) as the transport of
// one adapter channel, through a raw CAN socket:
// - a reader thread waits in poll() on the socket and a wake-up eventfd (an idle bus costs no
//   CPU) and reads all the socket holds in batches (recvmmsg), then, unless an echo is awaited,
//   pauses 2 ms so that a busy bus costs a wake-up per batch, not per frame (a transmit ends
//   the pause). It reads frames from the bus, the echoes of our own frames
//   (CAN_RAW_RECV_OWN_MSGS; drivers echo a frame once it was acknowledged) and error frames
//   (CAN_RAW_ERR_FILTER = all, reported by ReportErrorFrame). Every frame carries its kernel receive
//   time (SO_TIMESTAMPNS); the socket's drop count (SO_RXQ_OVFL) is reported as lost frames, and
//   so is each overflow of the controller's own receive FIFO (one at least; its count is unknown).
// - an echo confirms the oldest pending frame with the same identifier, format, length and data,
//   since drivers with several hardware buffers may send in priority order.
// - the bit rate goes through rtnetlink (stop, rate, bus-error reporting on, start) and needs
//   CAP_NET_ADMIN; vcan has no bit rate and takes any.
// Value of QDM2600_BEX_CAN_BUS: socketcan[:<if-for-CAN1>[,<if-for-CAN2>]]; no options is can0,can1;
// an empty name leaves that channel without interface.
#pragma once

#include "adapterlib/device/Transport.h"
#include "adapterlib/TransportSelection.h"

#include <linux/can.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class SocketCanTransport final : public Transport {
public:
    // Empty when the options are a valid interface list, else a one-line reason.
    static std::string check(std::string_view options);
    // The interface named for channel 1 or 2; nullopt when none is.
    static std::optional<std::string> interfaceFor(std::string_view options, int channelNumber);
    // Refuses, with a one-line reason that names the fixing command, a channel without
    // interface, an interface that does not exist, is not CAN or is down.
    static std::unique_ptr<Transport> open(std::string_view options, const TransportRequest& request, std::string& why);

    // True for a CAN controller with a bit rate (can-dev drivers), false for vcan and the like.
    static bool hasBitRate(const std::string& interface);

    ~SocketCanTransport() override;
    SocketCanTransport(const SocketCanTransport&) = delete;
    SocketCanTransport& operator=(const SocketCanTransport&) = delete;

    bool setBitRate(std::uint32_t bitsPerSecond) override;
    TransmitStatus transmit(TransmitToken token, const CanFrame& frame) override;
    // Forgets the pending frames, so their late echoes confirm nothing. Frames the kernel already
    // holds still go out: taking them back needs the interface down, which needs CAP_NET_ADMIN.
    void abortTransmit() override;

private:
    struct Pending {
        TransmitToken token;
        can_frame frame;
    };

    SocketCanTransport(std::string interface, std::string channelName, int socket, int wakeFd,
                       TransportListener& listener);
    void run();
    // One message of a batch read: a frame for the run not yet delivered, or an echo or error
    // frame, reported after that run. A rise of the socket's drop count is reported first.
    void take(const can_frame& frame, mmsghdr& message, std::uint32_t& lastDropCount);
    void deliverReceived();
    bool echoAwaited();
    void wakeReader();
    // Takes the wake-up; true when it was to stop.
    bool wokenToStop();
    // An error frame or an echo of a frame of ours, reported through the listener.
    void handle(const can_frame& frame, unsigned messageFlags);
    std::optional<TransmitToken> takePending(const can_frame& echo);
    void say(const std::string& line) const;

    const std::string interface_;
    const std::string channelName_;  // "CAN1" or "CAN2", for messages
    const int socket_;
    const int wakeFd_;
    TransportListener& listener_;
    std::mutex mutex_;               // pending_
    std::vector<Pending> pending_;
    std::vector<CanFrame> received_;  // reader thread only: the run of frames not yet delivered
    std::atomic<bool> readerPausing_{false};  // set before it looks for pending frames
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};
