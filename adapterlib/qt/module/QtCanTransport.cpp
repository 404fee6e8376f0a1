// The Qt transport: a Transport whose channel lives on the bus thread, and the module's entry
// points. The adapter calls transmit, abortTransmit and setBitRate with its own lock held while
// the bus thread may be waiting for that lock to report a frame, so those calls are queued, never
// waited for; they run on the bus thread in the order they were made. A bit-rate change still
// queued takes a newer rate instead of queuing another reconnect: only the latest rate matters, and
// a storm of changes neither fills the queue nor keeps a disconnect waiting behind it.
#include "adapterlib/qt/QtTransportModule.h"
#include "adapterlib/qt/module/QtBusThread.h"
#include "adapterlib/qt/module/QtCanChannel.h"
#include "adapter/PrintableText.h"
#include "adapterlib/device/MessageRateLimit.h"

#include <QMessageLogContext>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

using namespace std::chrono_literals;

// Qt's CAN plugins log under qt.canbus*, some of them on every call of a loop (a read on a device
// that is not connected warns each time), some quoting a device name whole. Their lines pass
// through a limit, escaped and cut like our own, on the way to the handler the program had; other
// categories pass untouched.
std::atomic<QtMessageHandler> programHandler{nullptr};

MessageRateLimit& canbusLimit()
{
    static auto* limit = new MessageRateLimit(20, 10s);  // never destroyed: Qt may log during exit
    return *limit;
}

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler handler = programHandler.load())
        handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void limitCanbusMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    constexpr std::string_view kCanbus = "qt.canbus";
    if (type != QtFatalMsg && context.category != nullptr &&
        std::strncmp(context.category, kCanbus.data(), kCanbus.size()) == 0) {
        const auto verdict = canbusLimit().offer(MessageRateLimit::Clock::now());
        if (!verdict.print)
            return;
        if (verdict.leftOut > 0)
            forward(QtWarningMsg, context,
                    QStringLiteral("%1 more lines of Qt's CAN plugins left out by QDM2600_BEX_CAN").arg(verdict.leftOut));
        forward(type, context, QString::fromStdString(printableText(message.toStdString(), 240)));
        return;
    }
    forward(type, context, message);
}

void limitPluginMessages()
{
    static std::once_flag installed;
    std::call_once(installed, [] { programHandler = qInstallMessageHandler(limitCanbusMessages); });
}

void shutdownAtExit() { QtBusThread::shutdown(); }

// Qt's globals first used on the bus thread (the plugin loader, virtualcan's server and its
// sockets) are destroyed at exit in reverse order of creation, and the private application
// object must go before them: a shutdown is registered after each plugin's first connect.
void endBeforePluginGlobals(const char* plugin)
{
    static std::mutex mutex;
    static std::set<std::string> registered;
    std::lock_guard lock(mutex);
    if (registered.insert(plugin).second)
        std::atexit(shutdownAtExit);
}

class QtCanTransport final : public Transport {
public:
    QtCanTransport(std::shared_ptr<QtCanChannel> channel, int closerId)
        : channel_(std::move(channel)), closerId_(closerId)
    {
    }

    ~QtCanTransport() override
    {
        QtBusThread::removeCloser(closerId_);
        channel_->interruptForClose();  // a reconnect under way does not hold the close up
        // After a shutdown the closers have closed the channel already.
        QtBusThread::call([channel = channel_] { channel->close(); }, false);
    }

    bool setBitRate(std::uint32_t bitsPerSecond) override
    {
        if (!channel_->usable())
            return false;
        if (!channel_->requestBitRate(bitsPerSecond))
            return true;
        if (QtBusThread::post([channel = channel_] { channel->applyRequestedBitRate(); }))
            return true;
        channel_->cancelBitRateRequest();
        return false;
    }

    TransmitStatus transmit(TransmitToken token, const CanFrame& frame) override
    {
        // A lost connection was said on stderr when it went.
        if (!channel_->usable() || !QtBusThread::post([channel = channel_, token, frame] { channel->transmit(token, frame); }))
            return TransmitStatus::Failed;
        return TransmitStatus::Queued;
    }

    void abortTransmit() override
    {
        QtBusThread::post([channel = channel_] { channel->abortTransmit(); });
    }

private:
    std::shared_ptr<QtCanChannel> channel_;
    int closerId_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Transport* QDM2600_BEX_CAN_qt_open(
    const char* plugin, const char* device, int channelNumber, std::uint32_t /*bitRate: the device keeps its own until set*/,
    TransportListener* listener, std::string* why)
{
    limitPluginMessages();
    auto channel = std::make_shared<QtCanChannel>(*listener, QString::fromUtf8(plugin), QString::fromUtf8(device), channelNumber);
    bool opened = false;
    if (!QtBusThread::call([&] { opened = channel->open(*why); })) {
        *why = "the Qt bus thread is shutting down";
        return nullptr;
    }
    endBeforePluginGlobals(plugin);
    if (!opened) {
        QtBusThread::call([&] { channel->close(); });
        return nullptr;
    }
    const int closerId = QtBusThread::addCloser([channel] { channel->close(); });
    auto* transport = new QtCanTransport(channel, closerId);
    QtBusThread::post([channel] { channel->arm(); });
    return transport;
}

extern "C" __attribute__((visibility("default"))) void QDM2600_BEX_CAN_qt_shutdown() { QtBusThread::shutdown(); }

static_assert(std::is_same_v<decltype(&QDM2600_BEX_CAN_qt_open), QtTransportModule::OpenFunction>);
static_assert(std::is_same_v<decltype(&QDM2600_BEX_CAN_qt_shutdown), QtTransportModule::ShutdownFunction>);
