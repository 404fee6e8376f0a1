#include "adapterlib/sim/SimulatedBus.h"

#include "adapterlib/device/BitTiming.h"
#include "adapterlib/device/BusThreadPriority.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kStuffError = 0x10;
constexpr std::uint8_t kFormError = 0x20;
constexpr std::uint8_t kAckError = 0x30;

// The bus is played in passes, a few milliseconds' frames at a time, as an adapter gathering them
// into USB transfers hands them over, instead of one wake-up per frame: each pass wakes the bus
// thread and the receiving one. A pass comes when about kPassEvents are due at the bus's recent
// rate, at least kMinPass and at most kMaxPass after the last, so those threads' wake-ups follow
// the load: a full 1 Mbit/s bus is played every 4 ms, a quarter-loaded one every 16 ms. A frame
// that ends further off than that after the last pass is handed over when it ends. Not while a
// frame of the adapter's waits for its acknowledgement: that comes on time (an unacknowledged one
// repeats in passes). Each received frame carries the time it ended on the wire, so Clear receive
// FIFO drops those it comes after even when they are handed over later.
constexpr std::size_t kPassEvents = 32;
constexpr auto kMinPass = 4ms;
constexpr auto kMaxPass = 16ms;
// A bus thread that fell behind (descheduled) catches up at most this much beyond a pass, not in
// one burst.
constexpr auto kMaxLag = kMaxPass + 20ms;
constexpr std::size_t kFloodBatch = 512;
constexpr std::size_t kMaxOutgoing = 8;

std::int64_t nanosecondsOf(SimulatedBus::Clock::time_point time)
{
    return std::chrono::nanoseconds(time.time_since_epoch()).count();
}

} // namespace

SimulatedBus::SimulatedBus(const SimulatedBusOptions& options, int channelNumber,
                           std::uint32_t adapterBitRate, TransportListener& listener)
    : listener_(listener),
      options_(options),
      adapterBitRate_(adapterBitRate),
      peer_(options, channelNumber, Clock::now()),
      busIdleSince_(Clock::now())
{
    outgoing_.reserve(kMaxOutgoing);
    events_.reserve(64);
    delivering_.reserve(64);
    receivedRun_.reserve(64);
    busThread_ = std::thread([this] {
        raiseBusThreadPriority();
        runBus();
    });
    if (options_.flood && options_.peerBitRate)
        floodThread_ = std::thread([this] { runFlood(); });
}

SimulatedBus::~SimulatedBus()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    busThread_.join();
    if (floodThread_.joinable())
        floodThread_.join();
}

bool SimulatedBus::setBitRate(std::uint32_t bitsPerSecond)
{
    {
        std::lock_guard lock(mutex_);
        if (onWire_ && bitsPerSecond != adapterBitRate_)
            onWire_->decoded = false;  // re-initialising the controller breaks off the frame on the wire
        adapterBitRate_ = bitsPerSecond;
    }
    wake_.notify_all();
    return true;
}

Transport::TransmitStatus SimulatedBus::transmit(TransmitToken token, const CanFrame& frame)
{
    {
        std::lock_guard lock(mutex_);
        outgoing_.push_back(Outgoing{token, frame, Clock::now()});
    }
    wake_.notify_all();
    return TransmitStatus::Queued;
}

void SimulatedBus::abortTransmit()
{
    std::lock_guard lock(mutex_);
    outgoing_.clear();  // a frame already on the wire finishes there but is not reported
}

bool SimulatedBus::peerDecodesAdapter() const
{
    return options_.peerBitRate && *options_.peerBitRate == adapterBitRate_;
}

std::uint8_t SimulatedBus::mismatchErrorCode() const
{
    // Sampling faster than the sender sees over-long runs of equal bits; slower, it misses the
    // fixed-form fields.
    return adapterBitRate_ > options_.peerBitRate.value_or(0) ? kStuffError : kFormError;
}

SimulatedBus::Clock::duration SimulatedBus::passInterval(std::size_t events, Clock::duration playedIn)
{
    if (events == 0)
        return kMaxPass;
    const auto perPass = playedIn * static_cast<Clock::rep>(kPassEvents) / static_cast<Clock::rep>(events);
    return std::clamp<Clock::duration>(perPass, kMinPass, kMaxPass);
}

void SimulatedBus::runBus()
{
    std::unique_lock lock(mutex_);
    Clock::duration interval = kMinPass;
    Clock::time_point lastPass = Clock::now();
    while (!stopping_) {
        const auto now = Clock::now();
        advance(now);
        if (!events_.empty()) {  // a pass: the next follows the rate it saw
            interval = passInterval(events_.size(), now - lastPass);
            lastPass = now;
            delivering_.swap(events_);
            lock.unlock();
            deliver(delivering_);  // what ends meanwhile waits for the next pass
            delivering_.clear();
            lock.lock();
            if (stopping_)
                break;
        }
        const bool acknowledgementDue = !outgoing_.empty() && peerDecodesAdapter();
        if (const auto wake = nextWake())
            wake_.wait_until(lock, acknowledgementDue ? *wake : std::max(*wake, lastPass + interval));
        else
            wake_.wait(lock);
    }
}

void SimulatedBus::advance(Clock::time_point now)
{
    wallClockOffsetNs_ = CanFrame::realtimeNowNs() - nanosecondsOf(now);
    for (;;) {
        if (onWire_) {
            if (onWire_->end > now)
                return;
            const OnWire finished = *onWire_;
            onWire_.reset();
            busIdleSince_ = finished.end;
            finish(finished);
        }
        if (!startNextFrame(now))
            return;
    }
}

bool SimulatedBus::startNextFrame(Clock::time_point now)
{
    const auto peerFrame = nextPeerFrame();
    const auto earliest = earliestReady(peerFrame);
    if (!earliest)
        return false;
    const auto start = std::max({busIdleSince_, *earliest, now - kMaxLag});
    if (start > now)
        return false;

    // Arbitration among the frames ready when the bus frees up.
    const Outgoing* adapterFrame = nullptr;
    for (const Outgoing& outgoing : outgoing_) {
        if (outgoing.ready <= start
            && (!adapterFrame || outgoing.frame.arbitrationKey() < adapterFrame->frame.arbitrationKey()))
            adapterFrame = &outgoing;
    }
    const bool peerWins = peerFrame && peerFrame->ready <= start
        && (!adapterFrame || peerFrame->frame.arbitrationKey() < adapterFrame->frame.arbitrationKey());

    if (peerWins) {
        const int bits = BitTiming::acknowledgedFrameBits(peerFrame->frame);
        onWire_ = OnWire{peerFrame->frame, false, 0, peerFrame->source, peerDecodesAdapter(), start,
                         start + BitTiming::duration(bits, *options_.peerBitRate)};
    } else {
        const bool acknowledged = peerDecodesAdapter();
        const int bits = acknowledged ? BitTiming::acknowledgedFrameBits(adapterFrame->frame)
                                      : BitTiming::unacknowledgedAttemptBits(adapterFrame->frame);
        onWire_ = OnWire{adapterFrame->frame, true, adapterFrame->token, SimulatedPeer::Source::Answer,
                         acknowledged, start, start + BitTiming::duration(bits, adapterBitRate_)};
    }
    return true;
}

void SimulatedBus::finish(const OnWire& onWire)
{
    if (!onWire.fromAdapter) {
        peer_.sent(onWire.peerSource, onWire.start, onWire.end);
        if (onWire.decoded) {
            CanFrame received = onWire.frame;
            received.receivedAtNs = nanosecondsOf(onWire.end) + wallClockOffsetNs_;
            events_.push_back(Event{Event::Kind::Received, received, 0, 0});
        } else {
            events_.push_back(Event{Event::Kind::Error, {}, 0, mismatchErrorCode()});
        }
        return;
    }
    const auto outgoing = std::find_if(outgoing_.begin(), outgoing_.end(),
                                       [&](const Outgoing& o) { return o.token == onWire.token; });
    if (onWire.decoded) {
        peer_.heard(onWire.frame, onWire.end);
        if (outgoing != outgoing_.end()) {
            outgoing_.erase(outgoing);
            events_.push_back(Event{Event::Kind::Transmitted, {}, onWire.token, 0});
        }
    } else {
        events_.push_back(Event{Event::Kind::Error, {}, 0, kAckError});
        if (outgoing != outgoing_.end())
            outgoing->ready = onWire.end;  // the controller retries at once
    }
}

std::optional<SimulatedBus::Clock::time_point> SimulatedBus::nextWake() const
{
    if (onWire_)
        return onWire_->end;
    const auto earliest = earliestReady(nextPeerFrame());
    if (!earliest)
        return std::nullopt;
    return std::max(*earliest, busIdleSince_);
}

std::optional<SimulatedPeer::Scheduled> SimulatedBus::nextPeerFrame() const
{
    return options_.peerBitRate ? peer_.nextFrame() : std::nullopt;
}

std::optional<SimulatedBus::Clock::time_point> SimulatedBus::earliestReady(
    const std::optional<SimulatedPeer::Scheduled>& peerFrame) const
{
    std::optional<Clock::time_point> earliest;
    if (peerFrame)
        earliest = peerFrame->ready;
    for (const Outgoing& outgoing : outgoing_)
        earliest = std::min(earliest.value_or(outgoing.ready), outgoing.ready);
    return earliest;
}

void SimulatedBus::deliver(const std::vector<Event>& events)
{
    // Consecutive received frames go to the adapter together; the order of events is kept.
    const auto flushReceived = [this] {
        if (!receivedRun_.empty())
            listener_.framesReceived(receivedRun_);
        receivedRun_.clear();
    };
    for (const Event& event : events) {
        if (event.kind == Event::Kind::Received) {
            receivedRun_.push_back(event.frame);
            continue;
        }
        flushReceived();
        if (event.kind == Event::Kind::Transmitted)
            listener_.transmitted(event.token);
        else
            listener_.busError(event.errorCode);
    }
    flushReceived();
}

void SimulatedBus::runFlood()
{
    std::vector<CanFrame> batch(kFloodBatch);
    std::uint64_t sequence = 1;
    for (;;) {
        const std::size_t room = listener_.waitForReceiveRoom(Clock::now() + 50ms);
        std::unique_lock lock(mutex_);
        if (stopping_)
            return;
        if (room == 0 || !peerDecodesAdapter()) {
            const bool mismatch = room > 0;
            const std::uint8_t code = mismatchErrorCode();
            lock.unlock();
            if (mismatch)
                listener_.busError(code);
            lock.lock();
            wake_.wait_for(lock, 1ms, [this] { return stopping_; });
            continue;
        }
        lock.unlock();
        const std::size_t count = std::min(room, batch.size());
        for (std::size_t i = 0; i < count; ++i)
            batch[i] = SimulatedPeer::generatedFrame(sequence++, options_.generatedDlc);
        listener_.framesReceived(std::span(batch.data(), count));
    }
}
