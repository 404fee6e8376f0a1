/*
 * Runs one Qt CAN device for a channel and turns its signals into listener calls. open creates and
 * connects the device, arm then hooks up the signals and catches up on what came before, and close
 * has to run before destruction. A sent frame stays in pending_ until the device's echo confirms
 * it, or a written count where there are no echoes. setBitRate reconnects the device and writes
 * the pending frames again. A lost connection sets lost_, after which transmit and setBitRate do
 * nothing.
 */
#include "adapterlib/qt/QtCanChannel.h"

#include "adapterlib/ErrorFrameMapping.h"

#include <QCanBus>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The frame's receive time in ns of the wall clock (CLOCK_REALTIME), as Clear receive FIFO
// compares it; 0 when unknown. Stamps far from the wall clock come from a device's own clock.
// Whole-millisecond stamps (virtualcan truncates to the millisecond) count as the end of their
// millisecond, so a frame received just after a clear is never taken for one from before it.
std::int64_t receivedAtNs(const QCanBusFrame& frame)
{
    constexpr std::int64_t kComparableNs = 60'000'000'000;
    const auto stamp = frame.timeStamp();
    const std::int64_t micros = stamp.seconds() * 1'000'000 + stamp.microSeconds();
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    // A stamp of 5,000 µs becomes 5,999,999 ns, while 5,001 µs stays 5,001,000 ns.
    const std::int64_t ns = micros * 1000 + (micros % 1000 == 0 ? 999'999 : 0);
    // With 0 a frame passes the FIFO's clear check, so a stamp that cannot be compared never costs
    // a frame.
    return micros == 0 || std::abs(ns - now) > kComparableNs ? 0 : ns;
}

// The payload bytes of a classic frame's data field, DLC bytes long.
std::array<std::uint8_t, 8> dataBytes(const QByteArray& payload)
{
    // Bytes beyond the payload stay zero, and a payload longer than eight bytes is cut off.
    std::array<std::uint8_t, 8> data{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                std::min<qsizetype>(payload.size(), 8), data.begin());
    return data;
}

std::string text(const QString& s) { return s.toStdString(); }

// Picks the device by its position in the plugin's list, channel 1 taking the first; a list that
// is too short gives an empty name and a reason in `why`. For virtualcan the name follows from the
// number alone, so channel 1 is can0.
QString channelDefault(const QString& plugin, int channelNumber, std::string& why)
{
    if (plugin == QLatin1String("virtualcan"))
        return QStringLiteral("can%1").arg(channelNumber - 1);
    QString error;
    const auto devices = QCanBus::instance()->availableDevices(plugin, &error);
    if (devices.size() >= channelNumber)
        return devices.at(channelNumber - 1).name();
    QStringList names;
    for (const auto& info : devices)
        names << info.name();
    why = "Qt SerialBus plugin \"" + text(plugin) + "\" offers no device for CAN" + std::to_string(channelNumber) +
          " (devices: " + (names.isEmpty() ? std::string("none") : text(names.join(QStringLiteral(", ")))) +
          (error.isEmpty() ? std::string() : "; " + text(error)) + "); name the devices after the plugin";
    return {};
}

} // namespace

QtCanChannel::QtCanChannel(TransportListener& listener, QString plugin, QString deviceName, int channelNumber)
    : listener_(listener), plugin_(std::move(plugin)), deviceName_(std::move(deviceName)), channelNumber_(channelNumber)
{
}

QtCanChannel::~QtCanChannel() = default;  // close() ran on the bus thread before

QString QtCanChannel::describe() const { return QStringLiteral("qt:%1 device \"%2\"").arg(plugin_, deviceName_); }

// After a failure past createDevice, device_ stays set, and close is what deletes it.
bool QtCanChannel::open(std::string& why)
{
    const QStringList plugins = QCanBus::instance()->plugins();
    if (!plugins.contains(plugin_)) {
        why = "Qt SerialBus plugin \"" + text(plugin_) + "\" is not installed (installed: " +
              (plugins.isEmpty() ? std::string("none") : text(plugins.join(QStringLiteral(", ")))) + ")";
        return false;
    }
    if (deviceName_.isEmpty()) {
        deviceName_ = channelDefault(plugin_, channelNumber_, why);
        if (deviceName_.isEmpty())
            return false;
    }
    if (plugin_ == QLatin1String("virtualcan")) {
        static const QRegularExpression names(QStringLiteral("^(tcp://[^/\\s]+/)?can\\d+$"));
        if (!names.match(deviceName_).hasMatch()) {
            why = text(describe()) + ": virtualcan devices are canN or tcp://host:port/canN";
            return false;
        }
        // The plugin takes the host as an address only: QHostAddress("localhost") is invalid.
        deviceName_.replace(QRegularExpression(QStringLiteral("^tcp://localhost([:/])")), QStringLiteral("tcp://127.0.0.1\\1"));
    }
    QString error;
    device_ = QCanBus::instance()->createDevice(plugin_, deviceName_, &error);
    if (device_ == nullptr) {
        why = text(describe()) + ": " + (error.isEmpty() ? std::string("the plugin created no device") : text(error));
        return false;
    }
    // The plugin can return a device that already holds an error, so a non-null pointer is not
    // enough.
    if (device_->error() != QCanBusDevice::NoError) {
        why = text(describe()) + ": " + text(device_->errorString());
        return false;
    }
    // An invalid QVariant unsets the parameter, so no bit rate is configured until setBitRate
    // supplies one.
    device_->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant());
    device_->setConfigurationParameter(QCanBusDevice::ReceiveOwnKey, true);
    device_->setConfigurationParameter(QCanBusDevice::ErrorFilterKey,
                                       QVariant::fromValue(QCanBusFrame::FrameErrors(QCanBusFrame::AnyError)));
    // Picks the one source of confirmations: echoes in onFramesReceived when true, counts in
    // onFramesWritten when false. Listening to both could confirm two entries for one frame sent.
    echoes_ = device_->configurationParameter(QCanBusDevice::ReceiveOwnKey).toBool();
    return connectDevice(why);
}

bool QtCanChannel::connectDevice(std::string& why)
{
    if (!device_->connectDevice()) {
        why = text(describe()) + " did not connect: " + text(device_->errorString());
        return false;
    }
    // Some plugins (virtualcan) report success while still connecting.
    if (!waitForState(QCanBusDevice::ConnectedState, kConnectTimeout)) {
        const QString error = device_->errorString();
        why = text(describe()) + " did not connect within " + std::to_string(kConnectTimeout.count()) + " ms" +
              (error.isEmpty() ? std::string() : ": " + text(error));
        return false;
    }
    return true;
}

// Runs a nested event loop until the wanted state, a disconnect, a connection error or the
// timeout, so other events of this thread, the channel's own slots included, are handled
// meanwhile. The result is the device's state afterwards, whatever ended the loop.
bool QtCanChannel::waitForState(QCanBusDevice::CanBusDeviceState wanted, std::chrono::milliseconds timeout)
{
    if (device_->state() == wanted)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as context object, the connection ends when the loop is destroyed on return,
    // so the lambda never outlives the locals it refers to.
    QObject::connect(device_, &QCanBusDevice::stateChanged, &loop, [&](QCanBusDevice::CanBusDeviceState state) {
        // A failed attempt falls back to UnconnectedState; without this test the caller would sit
        // out the whole timeout.
        if (state == wanted || state == QCanBusDevice::UnconnectedState)
            loop.quit();
    });
    QObject::connect(device_, &QCanBusDevice::errorOccurred, &loop, [&](QCanBusDevice::CanBusError error) {
        if (error == QCanBusDevice::ConnectionError)
            loop.quit();
    });
    timer.start(timeout);
    loop.exec();
    return device_->state() == wanted;
}

// Separate from open so that the listener hears nothing before this call; calling it again does
// nothing.
void QtCanChannel::arm()
{
    if (device_ == nullptr || armed_)
        return;
    // Set before the catch-up below, because onFramesReceived returns at once while it is false.
    armed_ = true;
    QObject::connect(device_, &QCanBusDevice::framesReceived, device_, [this] { onFramesReceived(); });
    QObject::connect(device_, &QCanBusDevice::framesWritten, device_, [this](qint64 count) { onFramesWritten(count); });
    QObject::connect(device_, &QCanBusDevice::stateChanged, device_,
                     [this](QCanBusDevice::CanBusDeviceState state) { onStateChanged(state); });
    QObject::connect(device_, &QCanBusDevice::errorOccurred, device_,
                     [this](QCanBusDevice::CanBusError error) { onError(error); });
    // Signals for a state change or for frames that came before the connections above are gone, so
    // both handlers are run once by hand.
    onStateChanged(device_->state());
    onFramesReceived();
}

void QtCanChannel::close()
{
    if (device_ == nullptr)
        return;
    QCanBusDevice* device = device_;
    // Nulled before the teardown, so code that tests device_, such as the read loop in
    // onFramesReceived, stops using the device.
    device_ = nullptr;
    armed_ = false;
    pending_.clear();
    // Done before disconnectDevice, whose state change would otherwise reach markLost and be
    // reported as a lost connection.
    QObject::disconnect(device, nullptr, nullptr, nullptr);
    if (device->state() != QCanBusDevice::UnconnectedState)
        device->disconnectDevice();
    delete device;
}

QCanBusFrame QtCanChannel::toQt(const CanFrame& frame)
{
    QCanBusFrame qt;
    qt.setFrameId(frame.id);
    if (frame.remote) {
        qt.setFrameType(QCanBusFrame::RemoteRequestFrame);
        qt.setPayload(QByteArray(frame.dlc, '\0'));  // a remote frame's payload size is its DLC
    } else {
        qt.setPayload(QByteArray(reinterpret_cast<const char*>(frame.data.data()), frame.dlc));
    }
    // Set explicitly because the number does not tell the format: 0x123 is a valid identifier in
    // both.
    qt.setExtendedFrameFormat(frame.extended);
    return qt;
}

// Gives nullopt for whatever a CanFrame cannot hold: FD frames, types other than data and remote,
// payloads over eight bytes and identifiers too wide for their format.
std::optional<CanFrame> QtCanChannel::fromQt(const QCanBusFrame& frame)
{
    const bool remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
    if (!(remote || frame.frameType() == QCanBusFrame::DataFrame) || frame.hasFlexibleDataRateFormat() || !frame.isValid())
        return std::nullopt;
    const QByteArray payload = frame.payload();
    if (payload.size() > CanFrame::kMaxDlc)
        return std::nullopt;
    // receivedAtNs stays 0 here. The frame comparison includes it, so a stamp set at this point
    // would keep an echo from matching its pending entry.
    CanFrame ours;
    ours.id = frame.frameId();
    ours.extended = frame.hasExtendedFrameFormat();
    ours.remote = remote;
    ours.dlc = static_cast<std::uint8_t>(payload.size());
    if (!remote)
        ours.data = dataBytes(payload);
    if (ours.id > (ours.extended ? CanFrame::kMaxExtendedId : CanFrame::kMaxStandardId))
        return std::nullopt;
    return ours;
}

// Queues the frame and writes it at once when connected; otherwise it waits in pending_, as during
// a bit rate change, until writePending sends it.
void QtCanChannel::transmit(TransmitToken token, const CanFrame& frame)
{
    if (device_ == nullptr || lost_)
        return;
    const QCanBusFrame qt = toQt(frame);
    // Kept as the device will echo it: bytes beyond DLC and a remote frame's data are zero.
    pending_.push_back({token, fromQt(qt).value_or(frame), false});
    if (device_->state() == QCanBusDevice::ConnectedState)
        write(pending_.back());
}

void QtCanChannel::writePending()
{
    // Takes entries written before the reconnect as well, since their confirmations may have been
    // lost with the old connection.
    for (Pending& entry : pending_)
        write(entry);
}

void QtCanChannel::write(Pending& entry)
{
    // Marked first: a plugin may echo the frame from inside writeFrame.
    entry.written = true;
    entry.written = device_->writeFrame(toQt(entry.frame));
}

void QtCanChannel::abortTransmit()
{
    // Forgetting the entries drops their tokens even if the device has already sent some of the
    // frames. The clear below empties the output side only, so received frames can still be read.
    pending_.clear();
    if (device_ != nullptr && device_->state() == QCanBusDevice::ConnectedState)
        device_->clear(QCanBusDevice::Output);
}

// Changes the rate while the device is disconnected, then connects it again. A device that does
// not come back leaves the channel lost.
void QtCanChannel::setBitRate(std::uint32_t bitsPerSecond)
{
    if (device_ == nullptr || lost_)
        return;
    // Makes onStateChanged and onError ignore this deliberate disconnect, which would otherwise
    // mark the channel lost.
    reconnecting_ = true;
    device_->disconnectDevice();
    waitForState(QCanBusDevice::UnconnectedState, kConnectTimeout);
    device_->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant::fromValue(bitsPerSecond));
    std::string why;
    // If the device never reached UnconnectedState, no connect is tried and `why` stays empty, so
    // markLost prints no reason.
    const bool connected = device_->state() == QCanBusDevice::UnconnectedState && connectDevice(why);
    reconnecting_ = false;
    if (!connected) {
        markLost(QString::fromStdString(why));
        return;
    }
    writePending();  // a controller in reset loses the frame on the wire, not its mailboxes
}

void QtCanChannel::confirm(std::deque<Pending>::iterator entry)
{
    // The token is copied and the entry erased before the listener is called, because the listener
    // may call back and change pending_, which would invalidate the iterator.
    const TransmitToken token = entry->token;
    pending_.erase(entry);
    listener_.transmitted(token);
}

// Drains the device's queue, gathering ordinary frames into a batch. Errors and confirmations
// flush the batch first, so the listener hears events in queue order: frames A and B, an error and
// frame C arrive as [A, B], the error, [C].
void QtCanChannel::onFramesReceived()
{
    if (!armed_)
        return;
    std::vector<CanFrame> batch;
    const auto flush = [&] {
        if (!batch.empty())
            listener_.framesReceived(batch);
        batch.clear();
    };
    while (device_ != nullptr && device_->framesAvailable() > 0) {
        const QCanBusFrame frame = device_->readFrame();
        if (frame.frameType() == QCanBusFrame::ErrorFrame) {
            const auto code = MapErrorFrame(frame.frameId(), dataBytes(frame.payload()));
            if (code) {
                flush();
                listener_.busError(*code);
            }
            continue;
        }
        const auto ours = fromQt(frame);
        if (!ours)
            continue;
        if (frame.hasLocalEcho()) {
            // The search starts at the oldest entry, so two equal frames in flight are confirmed
            // in the order they were queued.
            const auto entry = std::find_if(pending_.begin(), pending_.end(),
                                            [&](const Pending& p) { return p.written && p.frame == *ours; });
            if (echoes_ && entry != pending_.end()) {
                flush();
                confirm(entry);
            }
            // An echo is not passed on as a received frame, even when no entry matches it, as
            // after an abort.
            continue;
        }
        batch.push_back(*ours);
        batch.back().receivedAtNs = receivedAtNs(frame);
    }
    flush();
}

void QtCanChannel::onFramesWritten(qint64 count)
{
    // Where echoes are on, they do the confirming and the counts are ignored.
    if (echoes_ || !armed_)
        return;
    for (; count > 0; --count) {
        // The signal carries a count but no identity, so the oldest written entries are taken as
        // the ones sent. The search starts anew each turn because confirm erases the entry and the
        // listener may change pending_.
        const auto entry = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.written; });
        if (entry == pending_.end())
            return;
        confirm(entry);
    }
}

void QtCanChannel::onStateChanged(QCanBusDevice::CanBusDeviceState state)
{
    if (state == QCanBusDevice::UnconnectedState && !reconnecting_)
        markLost(device_ != nullptr ? device_->errorString() : QString());
}

void QtCanChannel::onError(QCanBusDevice::CanBusError error)
{
    // Other kinds of error leave the channel running.
    if (error == QCanBusDevice::ConnectionError && !reconnecting_)
        markLost(device_->errorString());
}

// Bus thread only. Said before the channel counts as lost, so whoever sees a send fail finds the
// reason already on stderr.
void QtCanChannel::markLost(const QString& reason)
{
    // One failure can raise both an error and a state change; only the first is reported.
    if (lost_)
        return;
    pending_.clear();
    std::fprintf(stderr, "QDM2600_BEX_CAN: %s lost its connection%s%s; sends fail until the next connect\n",
                 qPrintable(describe()), reason.isEmpty() ? "" : ": ", qPrintable(reason));
    lost_ = true;
}
