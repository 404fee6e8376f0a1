/*
 * Joins the program's calls to a Transport that reports back through the listener callbacks.
 * send() occupies a mailbox and sleeps until a callback or an abort settles it or its wait runs
 * out; received frames pass the filter into the FIFO, where receive() takes them. mutex_ guards
 * the connection state, but waits on the FIFO happen without it. connect() and disconnect() take
 * lifecycleMutex_ first, so an old transport is fully destroyed before another opens.
 */
#include "adapterlib/device/AdapterDevice.h"

#include "adapterlib/device/BitTiming.h"
#include "adapterlib/device/LibraryLines.h"
#include "adapterlib/TransportSelection.h"

#include <algorithm>
#include <string>

namespace {

std::optional<int> channelNumberForCode(int channelCode)
{
    switch (channelCode) {
    case kChannelCan1:
        return 1;
    case kChannelCan2:
        return 2;
    default:
        return std::nullopt;
    }
}

} // namespace

AdapterDevice& AdapterDevice::instance()
{
    static AdapterDevice* const device = new AdapterDevice;  // never destroyed, see the header
    return *device;
}

bool AdapterDevice::connect(int channelCode)
{
    // An unknown code is refused before anything is closed, so an existing connection survives it.
    const auto channelNumber = channelNumberForCode(channelCode);
    if (!channelNumber)
        return false;
    std::lock_guard lifecycle(lifecycleMutex_);
    closeConnection();
    std::lock_guard lock(mutex_);
    filter_.reset();
    mailboxes_ = {};
    errorCode_ = 0;
    fifo_.open();
    std::string why;
    // mutex_ is held throughout, so a transport thread that reports early waits until connected_
    // is set. A callback that takes mutex_ must not run on this thread during open(), since the
    // mutex is not recursive.
    transport_ = TransportSelection::open(TransportRequest{*channelNumber, BitTiming::kDefaultBitRate, *this}, why);
    if (!transport_) {
        // The previous connection is already gone here, so a failed connect leaves the device
        // disconnected.
        fifo_.close();
        LibraryLines::say(why);
        return false;
    }
    connected_ = true;
    return true;
}

void AdapterDevice::disconnect()
{
    std::lock_guard lifecycle(lifecycleMutex_);
    closeConnection();
}

void AdapterDevice::closeConnection()
{
    std::unique_ptr<Transport> closing;
    {
        std::lock_guard lock(mutex_);
        // A callback that gets mutex_ after this block but before the transport is destroyed sees
        // false and changes nothing.
        connected_ = false;
        abortMailboxes();
        fifo_.close();
        closing = std::move(transport_);
    }
    closing.reset();
}

std::optional<std::uint8_t> AdapterDevice::firmwareVersion() const
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return std::nullopt;
    return transport_->firmwareVersion(kFirmwareVersion);
}

std::optional<std::uint8_t> AdapterDevice::errorCode() const
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return std::nullopt;
    return transport_->errorCode(errorCode_);
}

bool AdapterDevice::setBitRate(unsigned code)
{
    const auto bitRate = BitTiming::bitRateForCode(code);
    std::lock_guard lock(mutex_);
    // connected_ is tested before transport_ is used, because the pointer is null without a
    // connection. Code 12 gives 250000; codes from 16 up give no rate and are refused.
    return bitRate && connected_ && transport_->setBitRate(*bitRate);
}

bool AdapterDevice::setFilter(const CAN_Filter& record)
{
    std::lock_guard lock(mutex_);
    return connected_ && filter_.set(record);
}

AdapterDevice::SendResult AdapterDevice::send(const CanFrame& frame)
{
    std::unique_lock lock(mutex_);
    if (!connected_)
        return SendResult::Failed;
    Mailbox* mailbox = nullptr;
    for (Mailbox& candidate : mailboxes_) {
        if (!candidate.busy) {
            mailbox = &candidate;
            break;
        }
    }
    if (mailbox == nullptr)
        return SendResult::NoMailbox;

    // The mailbox points at this local variable, so the pointer must be gone before send()
    // returns: freeing the mailbox drops it, and the timeout path clears it. Tokens keep counting
    // across connections, so a late report for an old frame cannot match a new one.
    TransmitOutcome outcome = TransmitOutcome::Pending;
    *mailbox = Mailbox{true, ++lastToken_, &outcome};
    // Called with mutex_ held, so the transport must not report the result from inside this call.
    // A report from another thread waits until wait_until() releases the lock.
    switch (transport_->transmit(mailbox->token, frame)) {
    case Transport::TransmitStatus::Queued:
        break;
    case Transport::TransmitStatus::QueueFull:
        *mailbox = Mailbox{};
        return SendResult::NoMailbox;
    case Transport::TransmitStatus::Failed:
        *mailbox = Mailbox{};
        return SendResult::Failed;
    }
    // The longer wait wins: with the default 5 ms and a transport that asks for 20 ms, the sender
    // waits up to 20 ms.
    const auto wait = std::max(std::chrono::nanoseconds(transmitWaitNs_.load()), transport_->acknowledgementWait());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // All senders share this condition variable, so each wakes for the others' frames too and must
    // test its own outcome.
    mailboxFreed_.wait_until(lock, deadline, [&] { return outcome != TransmitOutcome::Pending; });
    switch (outcome) {
    case TransmitOutcome::Transmitted:
        return SendResult::Transmitted;
    case TransmitOutcome::Aborted:
        return SendResult::Failed;
    case TransmitOutcome::Pending:
        break;
    }
    mailbox->waiter = nullptr;  // still ours: the frame stays queued and goes out later
    return SendResult::Pending;
}

bool AdapterDevice::stopTransmit()
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return false;
    // Both steps run under one lock, so no send() can queue a frame between them and then have its
    // mailbox wiped.
    transport_->abortTransmit();
    abortMailboxes();
    return true;
}

void AdapterDevice::abortMailboxes()
{
    for (Mailbox& mailbox : mailboxes_) {
        // The outcome is written before the reset below, which erases the pointer to the sender.
        if (mailbox.waiter != nullptr)
            *mailbox.waiter = TransmitOutcome::Aborted;
        mailbox = Mailbox{};
    }
    mailboxFreed_.notify_all();
}

bool AdapterDevice::clearReceiveFifo()
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return false;
    transport_->discardReceived();
    // Frames received before this moment go, also those still on their way to the FIFO.
    fifo_.clear(CanFrame::realtimeNowNs());
    return true;
}

bool AdapterDevice::receive(CanFrame& frame)
{
    // Waits without mutex_; holding it would block sending and the callbacks for the whole receive
    // wait.
    return fifo_.pop(frame, std::chrono::nanoseconds(receiveWaitNs_.load()));
}

std::uint64_t AdapterDevice::receiveOverflowCount() const { return fifo_.overflowCount(); }

std::size_t AdapterDevice::receiveFifoSize() const { return fifo_.size(); }

std::size_t AdapterDevice::pendingMailboxCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(mailboxes_.begin(), mailboxes_.end(), [](const Mailbox& m) { return m.busy; }));
}

void AdapterDevice::setWaits(std::chrono::nanoseconds receiveWait, std::chrono::nanoseconds transmitWait)
{
    // A call already waiting keeps the time it started with; the new values count from the next
    // call.
    receiveWaitNs_ = receiveWait.count();
    transmitWaitNs_ = transmitWait.count();
}

void AdapterDevice::framesReceived(std::span<const CanFrame> frames)
{
    // The filter is copied under the lock and applied outside it, so a long batch does not hold up
    // other calls. A setFilter() meanwhile takes effect with the next batch.
    AcceptanceFilter filter;
    {
        std::lock_guard lock(mutex_);
        if (!connected_)
            return;
        errorCode_ = 0;  // a frame transferred without error clears the last error code
        filter = filter_;
    }
    // Accepted frames are gathered on the stack and pushed in blocks: 600 of them go as 256, 256
    // and 88. The last push may be empty.
    constexpr std::size_t kChunk = 256;
    std::array<CanFrame, kChunk> accepted;
    std::size_t count = 0;
    for (const CanFrame& frame : frames) {
        if (!filter.accepts(frame))
            continue;
        accepted[count++] = frame;
        if (count == kChunk) {
            fifo_.push(std::span(accepted.data(), count));
            count = 0;
        }
    }
    fifo_.push(std::span(accepted.data(), count));
}

void AdapterDevice::framesLost(std::uint64_t count)
{
    fifo_.countLost(count);
}

void AdapterDevice::transmitted(TransmitToken token)
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return;
    errorCode_ = 0;
    finishMailbox(token, TransmitOutcome::Transmitted);
}

void AdapterDevice::transmitRefused(TransmitToken token)
{
    std::lock_guard lock(mutex_);
    // The waiting sender gets Failed; unlike transmitted(), this leaves the error code as it is.
    if (connected_)
        finishMailbox(token, TransmitOutcome::Aborted);
}

void AdapterDevice::finishMailbox(TransmitToken token, TransmitOutcome outcome)
{
    for (Mailbox& mailbox : mailboxes_) {
        // A token whose mailbox was already freed by an abort matches nothing, and the report is
        // dropped. After a timed-out send() there is no waiter, and the mailbox is simply freed.
        if (mailbox.busy && mailbox.token == token) {
            if (mailbox.waiter != nullptr)
                *mailbox.waiter = outcome;
            mailbox = Mailbox{};
            mailboxFreed_.notify_all();
        }
    }
}

void AdapterDevice::busError(std::uint8_t code)
{
    std::lock_guard lock(mutex_);
    // The newest code replaces the last one and stays until a received batch, a transmitted frame
    // or a new connection sets it to 0.
    if (connected_)
        errorCode_ = code;
}

std::size_t AdapterDevice::waitForReceiveRoom(std::chrono::steady_clock::time_point deadline)
{
    // Waits without mutex_, so a disconnect() can go ahead while a transport thread is held here.
    return fifo_.waitForRoom(deadline);
}
