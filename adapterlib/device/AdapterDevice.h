// The adapter as the library's functions see it: one connection at a time to channel CAN1 or
// CAN2, with the controller's bit rate, 14 acceptance-filter slots, three transmit mailboxes,
// the receive FIFO, the last error code and the firmware version, over a Transport.
//
// Thread safety: every member may be called from any thread at any time. The one instance is
// never destroyed, so a thread still inside receive() while the process exits is safe.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/AcceptanceFilter.h"
#include "adapterlib/device/CanFrame.h"
#include "adapterlib/device/ReceiveFifo.h"
#include "adapterlib/device/Transport.h"
#include "adapterlib/device/TransportListener.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class AdapterDevice final : private TransportListener {
public:
    static constexpr std::uint8_t kFirmwareVersion = 23;
    static constexpr std::size_t kMailboxCount = 3;
    static constexpr std::chrono::milliseconds kReceiveWait{100};
    static constexpr std::chrono::milliseconds kTransmitWait{5};

    // CAN_SetCANSendMessage's results.
    enum class SendResult { Failed = 0, Transmitted = 1, Pending = 2, NoMailbox = 3 };

    static AdapterDevice& instance();

    // Channel code 4 = CAN1, 6 = CAN2. Closes an open connection first; then a fresh controller:
    // 250 kbit/s, filters off, mailboxes and FIFO empty, error code 0.
    bool connect(int channelCode);
    void disconnect();

    // Each returns false or nullopt, changing nothing, when not connected.
    std::optional<std::uint8_t> firmwareVersion() const;
    std::optional<std::uint8_t> errorCode() const;
    bool setBitRate(unsigned code);
    bool setFilter(const CAN_Filter& record);
    SendResult send(const CanFrame& frame);
    bool stopTransmit();
    bool clearReceiveFifo();
    // Waits up to the receive wait for a frame; returns at once when not connected and within
    // a few ms when disconnected meanwhile.
    bool receive(CanFrame& frame);

    // For tests: FIFO and mailbox state, and longer or shorter waits (the defaults are the constants above).
    std::uint64_t receiveOverflowCount() const;
    std::size_t receiveFifoSize() const;
    std::size_t pendingMailboxCount() const;
    void setWaits(std::chrono::nanoseconds receiveWait, std::chrono::nanoseconds transmitWait);

private:
    enum class TransmitOutcome { Pending, Transmitted, Aborted };
    struct Mailbox {
        bool busy = false;
        TransmitToken token = 0;
        TransmitOutcome* waiter = nullptr;  // the send call still waiting for this frame
    };

    AdapterDevice() = default;

    void framesReceived(std::span<const CanFrame> frames) override;
    void framesLost(std::uint64_t count) override;
    void transmitted(TransmitToken token) override;
    void busError(std::uint8_t code) override;
    std::size_t waitForReceiveRoom(std::chrono::steady_clock::time_point deadline) override;
    void transmitRefused(TransmitToken token) override;

    // Frees the mailbox of this token, telling a waiting sender the outcome. Needs mutex_.
    void finishMailbox(TransmitToken token, TransmitOutcome outcome);

    // Frees every mailbox, telling waiting senders their frame was aborted. Needs mutex_.
    void abortMailboxes();
    // Ends the connection; the transport is destroyed after mutex_ is released, since its
    // threads may be waiting for mutex_. Needs lifecycleMutex_.
    void closeConnection();

    std::mutex lifecycleMutex_;  // serialises connect and disconnect; taken before mutex_
    mutable std::mutex mutex_;   // everything below except the FIFO and the waits
    std::condition_variable mailboxFreed_;
    bool connected_ = false;
    std::unique_ptr<Transport> transport_;
    AcceptanceFilter filter_;
    std::array<Mailbox, kMailboxCount> mailboxes_{};
    TransmitToken lastToken_ = 0;
    std::uint8_t errorCode_ = 0;
    ReceiveFifo fifo_;
    std::atomic<std::int64_t> receiveWaitNs_{std::chrono::nanoseconds(kReceiveWait).count()};
    std::atomic<std::int64_t> transmitWaitNs_{std::chrono::nanoseconds(kTransmitWait).count()};
};
