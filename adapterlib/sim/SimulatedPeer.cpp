/*
 * Decides what the simulated peer sends next and when, with no thread or lock of its own.
 * nextFrame() only proposes a frame and changes nothing; counters, due times and the answer queue
 * move on in sent(), so a frame that did not get the bus stays pending. In the other direction
 * heard() stores data frames and turns remote frames into queued answers.
 */
#include "adapterlib/sim/SimulatedPeer.h"

#include "adapterlib/sim/GeneratedSequence.h"

#include <algorithm>

namespace {

void clearBytesBeyondDlc(CanFrame& frame)
{
    for (std::size_t i = frame.dlc; i < frame.data.size(); ++i)
        frame.data[i] = 0;
}

} // namespace

// Generated traffic switches the heartbeat off. The first heartbeat is due one period after the
// start, the first load frame at once.
SimulatedPeer::SimulatedPeer(const SimulatedBusOptions& options, int channelNumber, Clock::time_point start)
    : options_(options),
      channelNumber_(channelNumber),
      heartbeatOn_(!options.generatesTraffic()),
      nextHeartbeat_(start + kHeartbeatPeriod),
      nextLoadFrame_(start)
{
}

std::optional<SimulatedPeer::Scheduled> SimulatedPeer::nextFrame() const
{
    std::optional<Scheduled> next;
    const auto consider = [&next](const CanFrame& frame, Clock::time_point ready, Source source) {
        // The strict comparison lets the earlier candidate win a tie, so the order of the calls
        // below is the order of precedence.
        if (!next || ready < next->ready)
            next = Scheduled{frame, ready, source};
    };
    if (!answers_.empty())
        consider(answers_.front().frame, answers_.front().ready, Source::Answer);
    if (heartbeatOn_) {
        CanFrame heartbeat;
        heartbeat.id = kHeartbeatBaseId + static_cast<std::uint32_t>(channelNumber_);
        heartbeat.extended = true;
        heartbeat.dlc = 4;
        writeGeneratedSequence(heartbeat.data.data(), heartbeat.dlc, heartbeatCounter_);
        consider(heartbeat, nextHeartbeat_, Source::Heartbeat);
    }
    if (options_.loadPercent > 0 && !options_.flood)
        consider(generatedFrame(nextSequence_, options_.generatedDlc), nextLoadFrame_, Source::Load);
    return next;
}

void SimulatedPeer::sent(Source source, Clock::time_point start, Clock::time_point end)
{
    switch (source) {
    case Source::Answer:
        // heard() appends at the back, so the front is still the answer nextFrame() proposed.
        answers_.pop_front();
        break;
    case Source::Heartbeat:
        ++heartbeatCounter_;
        // Keeps to the one-second grid unless the bus was blocked too long: a beat due at 5.0 s
        // that ends at 5.3 s is followed at 6.0 s, but one ending at 7.2 s at 7.2 s, without a
        // burst of missed beats.
        nextHeartbeat_ = std::max(nextHeartbeat_ + kHeartbeatPeriod, end);
        break;
    case Source::Load:
        // The percentage below is not 0, as nextFrame() proposes load frames only above that. At
        // 25 percent a 200 us frame puts the next start 800 us after this one's.
        ++nextSequence_;
        // Idle after each frame so that frames fill loadPercent of the time.
        nextLoadFrame_ = start + (end - start) * 100 / options_.loadPercent;
        break;
    }
}

void SimulatedPeer::heard(const CanFrame& frame, Clock::time_point end)
{
    if (!frame.remote) {
        remember(frame);
        return;
    }
    // The answer's data is fixed now, not when it is sent. Requests beyond the limit go
    // unanswered.
    if (answers_.size() < kMaxPendingAnswers)
        answers_.push_back(Answer{answerFor(frame), end});
}

CanFrame SimulatedPeer::generatedFrame(std::uint64_t sequence, std::uint8_t dlc)
{
    CanFrame frame;
    frame.id = kGeneratedId;
    frame.dlc = dlc;
    writeGeneratedSequence(frame.data.data(), frame.dlc, sequence);
    return frame;
}

CanFrame SimulatedPeer::answerFor(const CanFrame& request) const
{
    CanFrame answer = request;
    answer.remote = false;
    answer.data = {};
    for (const Remembered& entry : remembered_) {
        if (entry.used && entry.frame.id == request.id && entry.frame.extended == request.extended)
            answer.data = entry.frame.data;
    }
    // The stored frame may be longer than the request's DLC asks for.
    clearBytesBeyondDlc(answer);
    return answer;
}

void SimulatedPeer::remember(CanFrame frame)
{
    clearBytesBeyondDlc(frame);  // only DLC bytes went over the wire
    for (Remembered& entry : remembered_) {
        if (entry.used && entry.frame.id == frame.id && entry.frame.extended == frame.extended) {
            entry.frame = frame;
            return;
        }
    }
    // Slots are reused in turn; updating an entry in place above does not make it younger.
    remembered_[nextToReplace_] = Remembered{true, frame};
    nextToReplace_ = (nextToReplace_ + 1) % kRememberedFrames;
}
