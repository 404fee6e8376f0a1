// One adapter channel on a Qt SerialBus device. Lives on the bus thread: every member but those
// that touch only atomics (usable, requestBitRate, cancelBitRateRequest, interruptForClose) is
// called there only (QtBusThread).
//
// The contract on a Qt device: BitRateKey is cleared before connecting (Qt presets 500000 and
// would apply it at every connect), so the device keeps the rate it was given outside; a bit
// rate is set by disconnecting the device and connecting a new one at that rate, which rewrites
// the frames not yet confirmed. A frame's mailbox is confirmed once the frame has left for the bus:
// - with ReceiveOwnKey kept, its echo (hasLocalEcho()) has come back;
// - on a device that talks to its bus through a QIODevice of its own (virtualcan's TCP socket),
//   also the frame's bytes have left that link for the system (its echo comes from inside
//   writeFrame, before anything was sent), so closing the device never drops a confirmed frame;
// - with neither, the plugin's framesWritten.
// Error frames carry the kernel's error class bits (as error(), their identifier is 0) and payload.
// A connection that ends on its own (server gone, adapter unplugged) makes the channel unusable and
// is said once on stderr.
#pragma once

#include "adapterlib/device/CanFrame.h"
#include "adapterlib/device/TransportListener.h"

#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QIODevice>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class QtCanChannel {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    static constexpr std::chrono::milliseconds kInterruptPoll{10};

    QtCanChannel(TransportListener& listener, QString plugin, QString deviceName, int channelNumber);
    ~QtCanChannel();
    QtCanChannel(const QtCanChannel&) = delete;
    QtCanChannel& operator=(const QtCanChannel&) = delete;

    // Creates and connects the device; false with a one-line reason.
    bool open(std::string& why);
    // Starts reporting to the listener (after open has returned to the adapter, which holds its
    // lock meanwhile), beginning with frames that arrived since.
    void arm();
    void transmit(TransmitToken token, const CanFrame& frame);
    void abortTransmit();
    // A bit-rate change in two steps, so that changes made faster than the device reconnects cost
    // one reconnect: requestBitRate (any thread) notes the rate and says whether a change must be
    // queued (none is); applyRequestedBitRate (the queued change) sets the latest rate noted.
    bool requestBitRate(std::uint32_t bitsPerSecond);
    void cancelBitRateRequest();  // the queued change could not be queued after all
    void applyRequestedBitRate();
    // Disconnects and deletes the device; the listener hears nothing more.
    void close();
    // Any thread, before close is queued: a wait for the device under way (a bit-rate change's
    // reconnect) ends within kInterruptPoll and the change gives up quietly, so the close waits
    // for no reconnect.
    void interruptForClose() { closing_ = true; }

    bool usable() const { return !lost_.load(); }

    // Conversions between our frame and Qt's; nullopt for frames a classic controller does not
    // report (CAN FD, invalid, error frames).
    static QCanBusFrame toQt(const CanFrame& frame);
    static std::optional<CanFrame> fromQt(const QCanBusFrame& frame);

private:
    struct Pending {
        TransmitToken token;
        CanFrame frame;
        bool written = false;
        bool echoed = false;
        bool leftLink = false;
        static constexpr std::uint64_t kNotYetWritten = ~std::uint64_t{0};
        std::uint64_t linkMark = 0;  // the link's byte count once this frame's bytes have left
    };

    bool waitForState(QCanBusDevice::CanBusDeviceState wanted, std::chrono::milliseconds timeout);
    // Creates device_ with the contract's settings and the given rate (null: the device's own).
    bool createDevice(const QVariant& bitRate, std::string& why);
    bool connectDevice(std::string& why);
    void listen();       // the listener hears device_
    void dropDevice();   // disconnects device_ unheard and deletes it
    bool checkDeviceName(std::string& why);
    void attachLink();
    void onLinkBytesWritten(qint64 count);
    void noteLinkProgress();
    bool confirmed(const Pending& entry) const;
    void confirmReady();
    void writePending();
    void write(TransmitToken token);
    void flushLink();
    void onFramesReceived();
    void onFramesWritten(qint64 count);
    void onStateChanged(QCanBusDevice::CanBusDeviceState state);
    void onError(QCanBusDevice::CanBusError error);
    void markLost(const QString& reason);
    QString describe() const;

    TransportListener& listener_;
    const QString plugin_;
    QString deviceName_;
    const int channelNumber_;
    QCanBusDevice* device_ = nullptr;
    bool armed_ = false;
    bool echoes_ = false;        // the device keeps ReceiveOwnKey: echoes confirm
    bool reconnecting_ = false;  // our own disconnect, not a lost connection
    QPointer<QIODevice> link_;   // the device's own connection to its bus, if it has one
    std::uint64_t linkWritten_ = 0;  // bytes the link has handed to the system since it opened
    std::deque<Pending> pending_;
    std::vector<CanFrame> batch_;
    std::atomic<bool> lost_{false};
    std::atomic<std::uint32_t> requestedBitRate_{0};
    std::atomic<bool> bitRateQueued_{false};
    std::atomic<bool> closing_{false};
};
