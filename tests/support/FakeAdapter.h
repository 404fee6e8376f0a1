// A scripted stand-in for the adapter library: results set by the test, every call recorded.
// CAN_Receive_Block blocks until the test releases a frame, or until CAN_Disconnect wakes it
// (unless the test makes it ignore Disconnect, to keep a worker stuck).
#pragma once

#include "adapter/AdapterApi.h"
#include "tests/support/RecordList.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class FakeAdapter {
public:
    FakeAdapter();  // becomes the adapter behind Api()
    ~FakeAdapter();
    FakeAdapter(const FakeAdapter&) = delete;
    FakeAdapter& operator=(const FakeAdapter&) = delete;

    const AdapterApi& Api() const;

    // --- scripted results (set before the call) ---
    int versionMajor = 1, versionMinor = 3;
    int connectResult = 1;
    int fwVersionResult = 1;
    uint8_t fwVersion = 7;
    int sendResult = 1;
    int speedResult = 1;
    int filterResult = 1;
    int stopTransmitResult = 1;
    int clearFifoResult = 1;
    int errorCodeResult = 1;
    uint8_t errorCode = 0;
    bool receiveIgnoresDisconnect = false;
    std::function<void()> onDisconnect; // called on each CAN_Disconnect, before it wakes a receive
    std::function<void()> onSend;       // called inside each CAN_SetCANSendMessage, on its thread

    // --- recorded calls ---
    int versionCalls = 0;
    std::vector<int> connectChannels;
    int disconnectCalls = 0;
    int fwVersionCalls = 0;
    RecordList<std::array<uint8_t, 20>> sentRecords; // bytes as passed; Auto Send sends from its own thread
    std::vector<unsigned> speedCodes;
    std::vector<std::array<uint8_t, 20>> filterRecords;
    int stopTransmitCalls = 0;
    int clearFifoCalls = 0;
    int errorCodeCalls = 0;
    // The most calls other than CAN_Receive_Block and CAN_Disconnect that were inside the fake
    // at one time.
    std::atomic<int> mostCallsAtOnce{0};

    static CAN_Message SentMessage(const std::array<uint8_t, 20>& bytes);
    static CAN_Filter FilterRecord(const std::array<uint8_t, 20>& bytes);

    // A frame to release: data bytes 0x11, 0x22, ... 0x88 whatever the DLC.
    static CAN_Message Frame(uint32_t id, uint16_t dlc = 2)
    {
        CAN_Message message{};
        message.ID = id;
        message.DLC = dlc;
        for (uint8_t i = 0; i < 8; ++i)
            message.Data[i] = static_cast<uint8_t>(0x11 * (i + 1));
        return message;
    }

    // --- a call that does not come back, as in a library stuck in its driver ---
    enum class Call { None, Version, Connect, Disconnect, FwVersion, Send, Speed, Filter, StopTransmit, ClearFifo, ErrorCode };
    // The next call of this function stays inside the fake until ReturnFromHang (or the fake goes).
    std::atomic<Call> hangIn{Call::None};
    // Waits until a call is held inside.
    bool WaitForHang(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The held call returns, with the result scripted for it.
    void ReturnFromHang();

    // --- receive, driven by the test from the window thread ---
    // Makes one pending or future CAN_Receive_Block return 1 with `message`.
    void ReleaseFrame(const CAN_Message& message);
    // Makes one pending or future CAN_Receive_Block return `result` (not 1) with no frame.
    void ReleaseNoFrame(int result = 0);
    int ReceiveCalls() const;
    // Waits until CAN_Receive_Block has been entered `count` times in all.
    bool WaitForReceiveCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Releases every blocked receive with result 0 for good: call before the fake goes away.
    void Shutdown();

private:
    int Receive(CAN_Message* message);
    int Disconnect();
    // Inside `call`: stays while it is the one to hang. Touches nothing of the fake after it returns.
    void HangIfScripted(Call call);
    friend struct FakeAdapterCalls;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::optional<CAN_Message>> m_released; // nullopt: return the no-frame result
    std::deque<int> m_noFrameResults;
    int m_receiveCalls = 0;
    std::atomic<int> m_callsInside{0};
    int m_disconnectsToWake = 0;
    bool m_shutdown = false;
    int m_callsHeld = 0;
    bool m_hangReturns = false;
};
