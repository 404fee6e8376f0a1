/*
 * Plain functions in the adapter's call table forward to the one current fake, which records the
 * call, holds it if the test scripted a hang, and then returns the scripted result. Recording
 * comes before the hold, so a test can inspect a call that is still stuck. One mutex and one
 * condition variable serve queued receives, held calls and shutdown; each waiter rechecks its own
 * condition after every notify.
 */
#include "tests/support/FakeAdapter.h"

#include <cstring>
#include <thread>

namespace {
FakeAdapter* current = nullptr;

template <typename Record>
std::array<uint8_t, 20> BytesOf(const Record* record)
{
    // Reads 20 bytes from the record whatever its type, so the record must be at least that large.
    std::array<uint8_t, 20> bytes{};
    std::memcpy(bytes.data(), record, sizeof bytes);
    return bytes;
}
// Counts a call while it is inside the fake.
class Inside {
public:
    explicit Inside(std::atomic<int>& inside, std::atomic<int>& most) : m_inside(inside)
    {
        const int now = ++m_inside;
        int seen = most.load();
        // A failed exchange reloads `seen`, so the loop ends once the stored maximum is at least
        // `now`. With now 2 and seen 1 it stores 2; if another thread stored 3 first, seen becomes
        // 3 and the loop stops.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    ~Inside() { --m_inside; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    std::atomic<int>& m_inside;
};
} // namespace

// The C-style entry points the table points at; each forwards to the current fake.
struct FakeAdapterCalls {
    static int GetDllVersion(int* major, int* minor)
    {
        ++current->versionCalls;
        *major = current->versionMajor;
        *minor = current->versionMinor;
        return Returning(FakeAdapter::Call::Version, 1);
    }
    // The result, once a call scripted to hang has been let go.
    static int Returning(FakeAdapter::Call call, int result)
    {
        // `result` was passed by value, so it is the one scripted when the call came in; changing
        // the script during the hang does not alter it.
        current->HangIfScripted(call);
        return result;
    }
    static Inside Enter() { return Inside(current->m_callsInside, current->mostCallsAtOnce); }

    static int Connect(int channel)
    {
        const Inside inside = Enter();
        current->connectChannels.push_back(channel);
        return Returning(FakeAdapter::Call::Connect, current->connectResult);
    }
    static int Disconnect() { return current->Disconnect(); }
    static int ReadFWVersion(uint8_t* version)
    {
        ++current->fwVersionCalls;
        *version = current->fwVersion; // written even on failure: callers must go by the result
        return Returning(FakeAdapter::Call::FwVersion, current->fwVersionResult);
    }
    static int ReceiveBlock(CAN_Message* message) { return current->Receive(message); }
    static int Send(const CAN_Message* message)
    {
        const Inside inside = Enter();
        current->sentRecords.push_back(BytesOf(message));
        // Runs with the record already stored and the fake's mutex not held, so the callback may
        // release frames.
        if (current->onSend)
            current->onSend();
        return Returning(FakeAdapter::Call::Send, current->sendResult);
    }
    static int SetSpeed(unsigned code)
    {
        const Inside inside = Enter();
        current->speedCodes.push_back(code);
        return Returning(FakeAdapter::Call::Speed, current->speedResult);
    }
    static int SetFilter(const CAN_Filter* filter)
    {
        const Inside inside = Enter();
        current->filterRecords.push_back(BytesOf(filter));
        return Returning(FakeAdapter::Call::Filter, current->filterResult);
    }
    static int StopTransmit()
    {
        const Inside inside = Enter();
        ++current->stopTransmitCalls;
        return Returning(FakeAdapter::Call::StopTransmit, current->stopTransmitResult);
    }
    static int ClearFifo()
    {
        const Inside inside = Enter();
        ++current->clearFifoCalls;
        return Returning(FakeAdapter::Call::ClearFifo, current->clearFifoResult);
    }
    static int ErrorCode(uint8_t* code)
    {
        const Inside inside = Enter();
        ++current->errorCodeCalls;
        *code = current->errorCode; // written even on failure: callers must go by the result
        return Returning(FakeAdapter::Call::ErrorCode, current->errorCodeResult);
    }
};

FakeAdapter::FakeAdapter() { current = this; }

FakeAdapter::~FakeAdapter()
{
    // Shutdown must come first: it satisfies the wait of a held call, without which the next wait
    // could last for good. A blocked receive is in neither count below, so its thread has to be
    // finished before the fake is destroyed.
    Shutdown();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_callsHeld == 0; }); // a held call leaves at once
    lock.unlock();
    while (m_callsInside.load() > 0) // and has only its count of calls inside to leave
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A fake constructed later has already taken the place and keeps it.
    if (current == this)
        current = nullptr;
}

const AdapterApi& FakeAdapter::Api() const
{
    // The entries are matched by position, so their order must follow the members of AdapterApi.
    // The table holds no state of one fake, which lets all fakes share it.
    static const AdapterApi api{
        FakeAdapterCalls::GetDllVersion, FakeAdapterCalls::Connect,      FakeAdapterCalls::Disconnect,
        FakeAdapterCalls::ReadFWVersion, FakeAdapterCalls::ReceiveBlock, FakeAdapterCalls::Send,
        FakeAdapterCalls::SetSpeed,      FakeAdapterCalls::SetFilter,    FakeAdapterCalls::StopTransmit,
        FakeAdapterCalls::ClearFifo,     FakeAdapterCalls::ErrorCode,
    };
    return api;
}

CAN_Message FakeAdapter::SentMessage(const std::array<uint8_t, 20>& bytes)
{
    CAN_Message message;
    std::memcpy(&message, bytes.data(), sizeof message);
    return message;
}

CAN_Filter FakeAdapter::FilterRecord(const std::array<uint8_t, 20>& bytes)
{
    CAN_Filter filter;
    std::memcpy(&filter, bytes.data(), sizeof filter);
    return filter;
}

void FakeAdapter::ReleaseFrame(const CAN_Message& message)
{
    std::lock_guard lock(m_mutex);
    m_released.push_back(message);
    m_changed.notify_all();
}

void FakeAdapter::ReleaseNoFrame(int result)
{
    std::lock_guard lock(m_mutex);
    // The empty entry keeps the result's place among the frames, and each one has exactly one
    // partner in the result queue. Frame, no frame with 0, frame makes three receives return 1, 0,
    // 1.
    m_released.push_back(std::nullopt);
    m_noFrameResults.push_back(result);
    m_changed.notify_all();
}

int FakeAdapter::ReceiveCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_receiveCalls;
}

bool FakeAdapter::WaitForReceiveCalls(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_receiveCalls >= count; });
}

void FakeAdapter::HangIfScripted(Call call)
{
    Call scripted = call;
    // The exchange lets exactly one call claim the hang and clears the script, so the next call of
    // the same function passes. It overwrites its first argument on a mismatch, hence the local
    // copy.
    if (!hangIn.compare_exchange_strong(scripted, Call::None))
        return;
    std::unique_lock lock(m_mutex);
    ++m_callsHeld;
    // Cleared under the same lock that counts the call as held. An earlier ReturnFromHang
    // therefore does not free this call, and one made after WaitForHang succeeded does.
    m_hangReturns = false;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_hangReturns || m_shutdown; });
    --m_callsHeld;
    // Wakes the destructor, which waits for the held count to reach zero.
    m_changed.notify_all();
}

bool FakeAdapter::WaitForHang(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_callsHeld > 0; });
}

void FakeAdapter::ReturnFromHang()
{
    std::lock_guard lock(m_mutex);
    m_hangReturns = true;
    m_changed.notify_all();
}

void FakeAdapter::Shutdown()
{
    std::lock_guard lock(m_mutex);
    // Never reset, so later receives and scripted hangs no longer block either.
    m_shutdown = true;
    m_changed.notify_all();
}

int FakeAdapter::Disconnect()
{
    // Called before the mutex is taken, since a callback that releases a frame locks it too.
    if (onDisconnect)
        onDisconnect();
    {
        std::lock_guard lock(m_mutex);
        ++disconnectCalls;
        // A count rather than a flag: a disconnect that arrives before the receive is still
        // remembered, and each one ends a single receive.
        if (!receiveIgnoresDisconnect)
            ++m_disconnectsToWake;
        m_changed.notify_all();
    }
    // The receive has been woken by now, so a stuck disconnect does not keep the worker blocked.
    HangIfScripted(Call::Disconnect);
    return 1;
}

int FakeAdapter::Receive(CAN_Message* message)
{
    std::unique_lock lock(m_mutex);
    ++m_receiveCalls;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_shutdown || !m_released.empty() || m_disconnectsToWake > 0; });
    // Queued entries go out before a disconnect or shutdown counts: two frames and one disconnect
    // give 1, 1, then 0.
    if (!m_released.empty()) {
        const std::optional<CAN_Message> next = m_released.front();
        m_released.pop_front();
        if (next) {
            *message = *next;
            return 1;
        }
        const int result = m_noFrameResults.front();
        m_noFrameResults.pop_front();
        return result;
    }
    // Shutdown can end the wait with no disconnect pending, and the count must not drop below
    // zero.
    if (m_disconnectsToWake > 0)
        --m_disconnectsToWake;
    return 0;
}
