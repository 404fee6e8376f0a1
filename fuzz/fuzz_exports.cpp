// The library's 11 exported functions as a call sequence decoded from the input, each result
// checked against the library README's table. The bus is chosen at each connect: with no peer
// ("sim:peer=off") nothing on the bus answers, so every result is known exactly (a valid send is
// pending until aborted, nothing is received); with a peer, results that depend on the bus
// thread's timing are checked against the set the README allows.
#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/AdapterDevice.h"
#include "adapterlib/TransportSelection.h"
#include "fuzz/RecordRules.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

enum class Bus { Alone, Peer, Load, Refused, RefusedHostile };

struct Model {
    bool connected = false;
    bool exact = false;         // connected with no peer: every result known
    std::size_t pendingFrames = 0;
};

// What a received record must look like: a valid frame, gap 0, bytes beyond DLC 0.
bool ReceivedRecordIsWellFormed(const CAN_Message& m)
{
    if (!MessageIsValid(m) || m.gap != 0)
        return false;
    for (std::size_t i = m.DLC; i < sizeof m.Data; ++i)
        if (m.Data[i] != 0)
            return false;
    return true;
}

// Runs CAN_Connect with stderr captured; what it printed goes to `printed`.
int ConnectCapturingStderr(int channel, std::string& printed)
{
    int fds[2];
    FUZZ_CHECK(pipe(fds) == 0);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    const int result = CAN_Connect(channel);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    printed.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    return result;
}

void Connect(FuzzInput& input, Model& model)
{
    const std::uint8_t channelChoice = input.byte();
    const int channel = channelChoice < 0x70   ? kChannelCan1
                        : channelChoice < 0xE0 ? kChannelCan2
                                               : static_cast<int>(input.u32());
    const auto bus = static_cast<Bus>(input.byte() % 5);
    std::string value;
    switch (bus) {
    case Bus::Alone: value = "sim:peer=off"; break;
    case Bus::Peer: value = "sim"; break;
    case Bus::Load: value = "sim:load=" + std::to_string(input.byte() % 101) + ",dlc=" + std::to_string(input.byte() % 9); break;
    case Bus::Refused: value = "virtualcan"; break;
    case Bus::RefusedHostile: value = "x" + input.text(40); break;
    }
    setenv(TransportSelection::kVariable, value.c_str(), 1);
    std::string printed;
    const int result = ConnectCapturingStderr(channel, printed);

    if (channel != kChannelCan1 && channel != kChannelCan2) {
        FUZZ_CHECK(result == 0 && printed.empty()); // an open connection stays open
        return;
    }
    if (bus == Bus::Refused || bus == Bus::RefusedHostile) {
        FUZZ_CHECK(result == 0);
        // One line, unless the same line came too often lately: then none, or first the count held back.
        const std::size_t lines = static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
        FUZZ_CHECK(printed.empty() || printed.back() == '\n');
        FUZZ_CHECK(lines <= 1 || (lines == 2 && printed.find("left out") < printed.find('\n')));
        for (const char c : printed)
            FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));
        model = Model{};
        return;
    }
    FUZZ_CHECK(result == 1 && printed.empty());
    model = Model{true, bus == Bus::Alone, 0};
}

void CallOne(FuzzInput& input, Model& model)
{
    const std::uint8_t call = input.byte();
    // The low six bits choose the function, both high bits set a null pointer argument.
    const bool nullPointer = (call & 0xC0) == 0xC0;
    switch ((call & 0x3F) % 11) {
    case 0: {
        int major = -1;
        int minor = -1;
        const std::uint8_t which = input.byte() % 3;
        const bool nullMajor = nullPointer && which != 1;
        const bool nullMinor = nullPointer && which != 0;
        const int result = CAN_Get_DLL_Version(nullMajor ? nullptr : &major, nullMinor ? nullptr : &minor);
        if (nullPointer)
            FUZZ_CHECK(result == 0 && major == -1 && minor == -1);
        else
            FUZZ_CHECK(result == 1 && major == 1 && minor == 3);
        break;
    }
    case 1:
        Connect(input, model);
        break;
    case 2:
        FUZZ_CHECK(CAN_Disconnect() == 1);
        model = Model{};
        break;
    case 3: {
        std::uint8_t version = 0xEE;
        const int result = CAN_ReadFWVersion(nullPointer ? nullptr : &version);
        if (model.connected && !nullPointer)
            FUZZ_CHECK(result == 1 && version == AdapterDevice::kFirmwareVersion);
        else
            FUZZ_CHECK(result == 0 && version == 0xEE);
        break;
    }
    case 4: {
        CAN_Message message;
        std::memset(&message, 0xEE, sizeof message);
        const int result = CAN_Receive_Block(nullPointer ? nullptr : &message);
        if (!model.connected || nullPointer || model.exact)
            FUZZ_CHECK(result == 0);
        else
            FUZZ_CHECK(result == 0 || result == 1);
        if (result == 1)
            FUZZ_CHECK(ReceivedRecordIsWellFormed(message));
        break;
    }
    case 5: {
        const CAN_Message message = MessageFrom(input);
        const int result = CAN_SetCANSendMessage(nullPointer ? nullptr : &message);
        if (!model.connected || nullPointer || !MessageIsValid(message)) {
            FUZZ_CHECK(result == 0);
        } else if (model.exact) {
            FUZZ_CHECK(result == (model.pendingFrames < 3 ? 2 : 3));
            if (result == 2)
                ++model.pendingFrames;
        } else {
            FUZZ_CHECK(result >= 1 && result <= 3);
        }
        break;
    }
    case 6: {
        const std::uint8_t choice = input.byte();
        const unsigned code = choice < 0xE0 ? choice % 17u : input.u32();
        FUZZ_CHECK(CAN_SetCANSpeed(code) == (model.connected && code <= 15 ? 1 : 0));
        break;
    }
    case 7: {
        const CAN_Filter filter = FilterFrom(input);
        const int result = CAN_SetCANFilter(nullPointer ? nullptr : &filter);
        FUZZ_CHECK(result == (model.connected && !nullPointer && FilterIsValid(filter) ? 1 : 0));
        break;
    }
    case 8:
        FUZZ_CHECK(CAN_SetCANStopTransmit() == (model.connected ? 1 : 0));
        model.pendingFrames = 0;
        break;
    case 9:
        FUZZ_CHECK(CAN_SetCANClearReceiveFIFO() == (model.connected ? 1 : 0));
        break;
    default: {
        std::uint8_t code = 0xEE;
        const int result = CAN_GetCANErrorCode(nullPointer ? nullptr : &code);
        if (!model.connected || nullPointer) {
            FUZZ_CHECK(result == 0 && code == 0xEE);
        } else {
            FUZZ_CHECK(result == 1);
            // Alone on the bus only our unacknowledged attempts set a code.
            FUZZ_CHECK(code == 0 || code == 0x30 || (!model.exact && (code == 0x10 || code == 0x20)));
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Short waits keep a run fast; the results do not depend on them.
    AdapterDevice::instance().setWaits(std::chrono::milliseconds(2), std::chrono::microseconds(200));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    FUZZ_CHECK(CAN_Disconnect() == 1);
    Model model;
    for (int calls = 0; calls < 64 && !input.empty(); ++calls)
        CallOne(input, model);
    FUZZ_CHECK(AdapterDevice::instance().pendingMailboxCount() <= AdapterDevice::kMailboxCount);
    if (model.exact)
        FUZZ_CHECK(AdapterDevice::instance().pendingMailboxCount() == model.pendingFrames);
    return 0;
}
