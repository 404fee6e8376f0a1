#include "adapterlib/qt/module/QtCanChannel.h"

#include "adapterlib/socketcan/ErrorFrameMapping.h"
#include "adapter/PrintableText.h"

#include <QAbstractSocket>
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
    const std::int64_t ns = micros * 1000 + (micros % 1000 == 0 ? 999'999 : 0);
    return micros == 0 || std::abs(ns - now) > kComparableNs ? 0 : ns;
}

// The payload bytes of a classic frame's data field, DLC bytes long.
std::array<std::uint8_t, 8> dataBytes(const QByteArray& payload)
{
    std::array<std::uint8_t, 8> data{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                std::min<qsizetype>(payload.size(), 8), data.begin());
    return data;
}

std::string text(const QString& s) { return s.toStdString(); }

// Plugin and device names come from the bus variable: escaped and cut, as in every refusal.
std::string shown(const QString& s) { return printableText(s.toStdString()); }

// A plugin's own message may quote the device name it was given: escaped and cut as well.
std::string pluginText(const QString& s) { return printableText(s.toStdString(), 240); }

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
    why = "Qt SerialBus plugin \"" + shown(plugin) + "\" offers no device for CAN" + std::to_string(channelNumber) +
          " (devices: " + (names.isEmpty() ? std::string("none") : text(names.join(QStringLiteral(", ")))) +
          (error.isEmpty() ? std::string() : "; " + pluginText(error)) + "); name the devices after the plugin";
    return {};
}

} // namespace

QtCanChannel::QtCanChannel(TransportListener& listener, QString plugin, QString deviceName, int channelNumber)
    : listener_(listener), plugin_(std::move(plugin)), deviceName_(std::move(deviceName)), channelNumber_(channelNumber)
{
}

QtCanChannel::~QtCanChannel() = default;  // close() ran on the bus thread before

QString QtCanChannel::describe() const
{
    return QStringLiteral("qt:%1 device \"%2\"").arg(QString::fromStdString(shown(plugin_)), QString::fromStdString(shown(deviceName_)));
}

// virtualcan takes "canN" or "tcp://<address>[:<port>]/canN", and a port it cannot use silently
// becomes its default one: refused here instead.
bool QtCanChannel::checkDeviceName(std::string& why)
{
    if (plugin_ != QLatin1String("virtualcan"))
        return true;
    static const QRegularExpression names(QStringLiteral("^(?:tcp://(?:\\[[0-9A-Fa-f:.]+\\]|[^/\\s:\\[\\]]+)(?::([^/]*))?/)?can\\d+$"));
    const QRegularExpressionMatch match = names.match(deviceName_);
    if (!match.hasMatch()) {
        why = text(describe()) + ": virtualcan devices are canN or tcp://host:port/canN";
        return false;
    }
    if (match.hasCaptured(1)) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const QString port = match.captured(1);
        if (!digits.match(port).hasMatch() || port.toUInt() == 0 || port.toUInt() > 65535) {
            why = text(describe()) + ": the port must be a number from 1 to 65535";
            return false;
        }
    }
    // The plugin takes the host as an address only: QHostAddress("localhost") is invalid.
    deviceName_.replace(QRegularExpression(QStringLiteral("^tcp://localhost([:/])")), QStringLiteral("tcp://127.0.0.1\\1"));
    return true;
}

bool QtCanChannel::open(std::string& why)
{
    const QStringList plugins = QCanBus::instance()->plugins();
    if (!plugins.contains(plugin_)) {
        why = "Qt SerialBus plugin \"" + shown(plugin_) + "\" is not installed (installed: " +
              (plugins.isEmpty() ? std::string("none") : text(plugins.join(QStringLiteral(", ")))) + ")";
        return false;
    }
    if (deviceName_.isEmpty()) {
        deviceName_ = channelDefault(plugin_, channelNumber_, why);
        if (deviceName_.isEmpty())
            return false;
    }
    if (!checkDeviceName(why))
        return false;
    return createDevice(QVariant(), why) && connectDevice(why);
}

bool QtCanChannel::createDevice(const QVariant& bitRate, std::string& why)
{
    QString error;
    device_ = QCanBus::instance()->createDevice(plugin_, deviceName_, &error);
    if (device_ == nullptr) {
        why = text(describe()) + ": " + (error.isEmpty() ? std::string("the plugin created no device") : pluginText(error));
        return false;
    }
    if (device_->error() != QCanBusDevice::NoError) {
        why = text(describe()) + ": " + pluginText(device_->errorString());
        return false;
    }
    device_->setConfigurationParameter(QCanBusDevice::BitRateKey, bitRate);
    device_->setConfigurationParameter(QCanBusDevice::ReceiveOwnKey, true);
    device_->setConfigurationParameter(QCanBusDevice::ErrorFilterKey,
                                       QVariant::fromValue(QCanBusFrame::FrameErrors(QCanBusFrame::AnyError)));
    echoes_ = device_->configurationParameter(QCanBusDevice::ReceiveOwnKey).toBool();
    if (armed_)
        listen();
    return true;
}

bool QtCanChannel::connectDevice(std::string& why)
{
    if (!device_->connectDevice()) {
        why = text(describe()) + " did not connect: " + pluginText(device_->errorString());
        return false;
    }
    // Some plugins (virtualcan) report success while still connecting.
    if (!waitForState(QCanBusDevice::ConnectedState, kConnectTimeout)) {
        const QString error = device_->errorString();
        why = text(describe()) + " did not connect within " + std::to_string(kConnectTimeout.count()) + " ms" +
              (error.isEmpty() ? std::string() : ": " + pluginText(error));
        return false;
    }
    attachLink();
    return true;
}

// The device's connection to its bus: its newest open QIODevice (a plugin may keep the closed
// one of an earlier connection).
void QtCanChannel::attachLink()
{
    if (link_)
        QObject::disconnect(link_, nullptr, device_, nullptr);
    link_ = nullptr;
    linkWritten_ = 0;
    const auto children = device_->findChildren<QIODevice*>(Qt::FindDirectChildrenOnly);
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->isOpen()) {
            link_ = *child;
            break;
        }
    }
    if (link_)
        // Not bytesWritten: Qt's sockets leave that out for writes made while it is being emitted.
        QObject::connect(link_, &QIODevice::channelBytesWritten, device_,
                         [this](int, qint64 count) { onLinkBytesWritten(count); });
}

bool QtCanChannel::waitForState(QCanBusDevice::CanBusDeviceState wanted, std::chrono::milliseconds timeout)
{
    if (device_->state() == wanted || closing_)
        return device_->state() == wanted;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer closing;  // interruptForClose comes from another thread: looked for now and then
    QObject::connect(&closing, &QTimer::timeout, &loop, [&] {
        if (closing_)
            loop.quit();
    });
    closing.start(kInterruptPoll);
    QObject::connect(device_, &QCanBusDevice::stateChanged, &loop, [&](QCanBusDevice::CanBusDeviceState state) {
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

void QtCanChannel::arm()
{
    if (device_ == nullptr || armed_)
        return;
    armed_ = true;
    listen();
    onStateChanged(device_->state());
    onFramesReceived();
}

void QtCanChannel::listen()
{
    QObject::connect(device_, &QCanBusDevice::framesReceived, device_, [this] { onFramesReceived(); });
    QObject::connect(device_, &QCanBusDevice::framesWritten, device_, [this](qint64 count) { onFramesWritten(count); });
    QObject::connect(device_, &QCanBusDevice::stateChanged, device_,
                     [this](QCanBusDevice::CanBusDeviceState state) { onStateChanged(state); });
    QObject::connect(device_, &QCanBusDevice::errorOccurred, device_,
                     [this](QCanBusDevice::CanBusError error) { onError(error); });
}

void QtCanChannel::close()
{
    if (device_ == nullptr)
        return;
    armed_ = false;
    pending_.clear();
    dropDevice();
}

// Unheard: its disconnect is no lost connection.
void QtCanChannel::dropDevice()
{
    QCanBusDevice* device = device_;
    device_ = nullptr;
    QObject::disconnect(device, nullptr, nullptr, nullptr);
    if (link_)
        QObject::disconnect(link_, nullptr, device, nullptr);
    link_ = nullptr;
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
    qt.setExtendedFrameFormat(frame.extended);
    return qt;
}

std::optional<CanFrame> QtCanChannel::fromQt(const QCanBusFrame& frame)
{
    const bool remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
    if (!(remote || frame.frameType() == QCanBusFrame::DataFrame) || frame.hasFlexibleDataRateFormat() || !frame.isValid())
        return std::nullopt;
    const QByteArray payload = frame.payload();
    if (payload.size() > CanFrame::kMaxDlc)
        return std::nullopt;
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

void QtCanChannel::transmit(TransmitToken token, const CanFrame& frame)
{
    if (device_ == nullptr || lost_)
        return;
    const QCanBusFrame qt = toQt(frame);
    // Kept as the device will echo it: bytes beyond DLC and a remote frame's data are zero.
    pending_.push_back({token, fromQt(qt).value_or(frame)});
    if (device_->state() != QCanBusDevice::ConnectedState)
        return;
    write(token);
    flushLink();
    confirmReady();
}

void QtCanChannel::writePending()
{
    std::vector<TransmitToken> tokens;
    for (const Pending& entry : pending_)
        tokens.push_back(entry.token);
    for (const TransmitToken token : tokens)
        write(token);
    flushLink();
    confirmReady();
}

// A plugin may echo the frame from inside writeFrame, and the echo may confirm other frames: the
// entry is looked up again afterwards.
void QtCanChannel::write(TransmitToken token)
{
    const auto find = [&] {
        return std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.token == token; });
    };
    auto entry = find();
    if (entry == pending_.end())
        return;
    entry->written = true;  // so that its echo finds it
    entry->echoed = false;
    entry->leftLink = false;
    entry->linkMark = Pending::kNotYetWritten;
    const bool written = device_->writeFrame(toQt(entry->frame));
    entry = find();
    if (entry == pending_.end())
        return;
    entry->written = written;
    entry->linkMark = written && link_ ? linkWritten_ + static_cast<std::uint64_t>(link_->bytesToWrite()) : 0;
}

// Hands what the link holds to the system now rather than at the event loop's next turn, so the
// sender learns within its wait that the frame went.
void QtCanChannel::flushLink()
{
    if (auto* socket = qobject_cast<QAbstractSocket*>(link_.data()))
        socket->flush();
}

void QtCanChannel::onLinkBytesWritten(qint64 count)
{
    linkWritten_ += static_cast<std::uint64_t>(count);
    confirmReady();
}

// A frame has left once the link has written as many bytes as it held after the frame, or holds
// nothing more.
void QtCanChannel::noteLinkProgress()
{
    if (!link_)
        return;
    const bool drained = link_->bytesToWrite() == 0;
    for (Pending& entry : pending_) {
        if (entry.written && entry.linkMark != Pending::kNotYetWritten && (drained || entry.linkMark <= linkWritten_))
            entry.leftLink = true;
    }
}

bool QtCanChannel::confirmed(const Pending& entry) const
{
    return entry.written && (!echoes_ || entry.echoed) && (!link_ || entry.leftLink);
}

// Reports every confirmed frame, oldest first. Without echoes or a link, framesWritten confirms.
void QtCanChannel::confirmReady()
{
    if (!armed_ || (!echoes_ && !link_))
        return;
    noteLinkProgress();
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (!confirmed(*entry)) {
            ++entry;
            continue;
        }
        const TransmitToken token = entry->token;
        entry = pending_.erase(entry);
        listener_.transmitted(token);
    }
}

void QtCanChannel::abortTransmit()
{
    pending_.clear();
    if (device_ != nullptr && device_->state() == QCanBusDevice::ConnectedState)
        device_->clear(QCanBusDevice::Output);
}

bool QtCanChannel::requestBitRate(std::uint32_t bitsPerSecond)
{
    requestedBitRate_ = bitsPerSecond;
    return !bitRateQueued_.exchange(true);
}

void QtCanChannel::cancelBitRateRequest() { bitRateQueued_ = false; }

void QtCanChannel::applyRequestedBitRate()
{
    bitRateQueued_ = false;  // before the read: a rate requested from here on queues a change of its own
    const std::uint32_t bitsPerSecond = requestedBitRate_;
    if (device_ == nullptr || lost_ || closing_)
        return;
    // A fresh device for the new rate: a plugin may keep what each connect made until its device
    // goes (virtualcan a socket per connect), so reconnecting one device would pile them up.
    onFramesReceived();  // what came before the change, while the old device can still be read
    reconnecting_ = true;
    device_->disconnectDevice();
    const bool disconnected = waitForState(QCanBusDevice::UnconnectedState, kConnectTimeout);
    dropDevice();
    std::string why = text(describe()) + " did not disconnect within " + std::to_string(kConnectTimeout.count()) + " ms";
    const bool connected = disconnected && createDevice(QVariant::fromValue(bitsPerSecond), why) && connectDevice(why);
    reconnecting_ = false;
    if (closing_)
        return;  // cut short by the close that follows
    if (!connected) {
        markLost(QString::fromStdString(why));
        return;
    }
    writePending();  // a controller in reset loses the frame on the wire, not its mailboxes
    onFramesReceived();  // frames that came while the device was not connected
}

// A device that is not connected (closing, reconnecting for a bit rate, lost) keeps its frames
// and answers every read with a warning only: read once it is connected again.
void QtCanChannel::onFramesReceived()
{
    if (!armed_ || device_ == nullptr || device_->state() != QCanBusDevice::ConnectedState)
        return;
    const QList<QCanBusFrame> frames = device_->readAllFrames();
    const auto flush = [this] {
        if (!batch_.empty())
            listener_.framesReceived(batch_);
        batch_.clear();
    };
    for (const QCanBusFrame& frame : frames) {
        if (frame.frameType() == QCanBusFrame::ErrorFrame) {
            flush();
            // An error frame's classes are its error(); Qt gives it identifier 0.
            ReportErrorFrame(listener_, static_cast<std::uint32_t>(frame.error().toInt()), dataBytes(frame.payload()));
            continue;
        }
        const auto ours = fromQt(frame);
        if (!ours)
            continue;
        if (frame.hasLocalEcho()) {
            const auto entry = std::find_if(pending_.begin(), pending_.end(),
                                            [&](const Pending& p) { return p.written && !p.echoed && p.frame == *ours; });
            if (entry != pending_.end()) {
                entry->echoed = true;
                flush();  // the listener hears what happened in the order it happened
                confirmReady();
            }
            continue;
        }
        batch_.push_back(*ours);
        batch_.back().receivedAtNs = receivedAtNs(frame);
    }
    flush();
}

void QtCanChannel::onFramesWritten(qint64 count)
{
    if (echoes_ || link_ || !armed_)
        return;
    for (; count > 0; --count) {
        const auto entry = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.written; });
        if (entry == pending_.end())
            return;
        const TransmitToken token = entry->token;
        pending_.erase(entry);
        listener_.transmitted(token);
    }
}

void QtCanChannel::onStateChanged(QCanBusDevice::CanBusDeviceState state)
{
    if (state == QCanBusDevice::UnconnectedState && !reconnecting_)
        markLost(device_ != nullptr ? device_->errorString() : QString());
}

void QtCanChannel::onError(QCanBusDevice::CanBusError error)
{
    if (error == QCanBusDevice::ConnectionError && !reconnecting_)
        markLost(device_->errorString());
}

// Bus thread only. Said before the channel counts as lost, so whoever sees a send fail finds the
// reason already on stderr.
void QtCanChannel::markLost(const QString& reason)
{
    if (lost_)
        return;
    pending_.clear();
    std::fprintf(stderr, "QDM2600_BEX_CAN: %s lost its connection%s%s; sends fail until the next connect\n",
                 qPrintable(describe()), reason.isEmpty() ? "" : ": ", pluginText(reason).c_str());
    lost_ = true;
}
