// The 20-byte records: which CAN_Message records make a frame, the conversion both ways, the
// arbitration order of frames, and the acceptance filter's slots and rule, each against a model
// written from the library README's rules.
#include "adapterlib/device/AcceptanceFilter.h"
#include "adapterlib/device/CanFrame.h"
#include "fuzz/RecordRules.h"

#include <array>
#include <vector>

namespace {

// The arbitration field as it goes on the wire, 0 dominant: base ID, then RTR and IDE for a
// standard frame; base ID, SRR (1), IDE (1), ID extension, RTR for an extended one.
std::vector<int> ArbitrationBits(const CanFrame& frame)
{
    std::vector<int> bits;
    const auto push = [&](std::uint32_t value, int width) {
        for (int bit = width - 1; bit >= 0; --bit)
            bits.push_back(static_cast<int>((value >> bit) & 1));
    };
    if (!frame.extended) {
        push(frame.id, 11);
        push(frame.remote, 1);
        push(0, 1);
    } else {
        push(frame.id >> 18, 11);
        push(1, 1);
        push(1, 1);
        push(frame.id & 0x3FFFF, 18);
        push(frame.remote, 1);
    }
    return bits;
}

// -1 when `a` wins arbitration over `b`, 1 when `b` wins, 0 for equal fields.
int ModelArbitration(const CanFrame& a, const CanFrame& b)
{
    const std::vector<int> x = ArbitrationBits(a);
    const std::vector<int> y = ArbitrationBits(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

struct ModelSlot {
    CAN_Filter record{};
    bool enabled = false;
};

bool ModelAccepts(const std::array<ModelSlot, 14>& slots, const CanFrame& frame)
{
    bool anyEnabled = false;
    for (const ModelSlot& slot : slots) {
        if (!slot.enabled)
            continue;
        anyEnabled = true;
        const bool extended = slot.record.IDE == 1;
        if (extended == frame.extended && (slot.record.RTR == 1) == frame.remote
            && ((frame.id ^ slot.record.ID) & slot.record.MaskID & IdWidthMask(extended)) == 0)
            return true;
    }
    return !anyEnabled;
}

CanFrame FrameFrom(FuzzInput& input)
{
    CanFrame frame;
    frame.extended = (input.byte() & 1) != 0;
    frame.remote = (input.byte() & 1) != 0;
    frame.id = input.u32() & IdWidthMask(frame.extended);
    frame.dlc = static_cast<std::uint8_t>(input.byte() % 9);
    return frame;
}

void CheckConversion(const CAN_Message& message)
{
    const auto frame = CanFrame::fromMessage(message);
    FUZZ_CHECK(frame.has_value() == MessageIsValid(message));
    if (!frame)
        return;
    FUZZ_CHECK(frame->id == message.ID && frame->extended == (message.IDE == 1) && frame->remote == (message.RTR == 1)
               && frame->dlc == message.DLC);
    CAN_Message back;
    std::memset(&back, 0xA5, sizeof back);
    frame->toMessage(back);
    FUZZ_CHECK(back.IDE == message.IDE && back.gap == 0 && back.ID == message.ID && back.DLC == message.DLC
               && back.RTR == message.RTR);
    FUZZ_CHECK(std::memcmp(back.Data, message.Data, sizeof back.Data) == 0); // whatever DLC says
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    AcceptanceFilter filter;
    std::array<ModelSlot, 14> slots{};
    for (int step = 0; step < 64 && !input.empty(); ++step) {
        switch (input.byte() % 5) {
        case 0:
            CheckConversion(MessageFrom(input));
            break;
        case 1: {
            const CanFrame a = FrameFrom(input);
            const CanFrame b = FrameFrom(input);
            const int model = ModelArbitration(a, b);
            const std::uint32_t keyA = a.arbitrationKey();
            const std::uint32_t keyB = b.arbitrationKey();
            FUZZ_CHECK(model == (keyA < keyB ? -1 : keyA > keyB ? 1 : 0));
            break;
        }
        case 2: {
            const CAN_Filter record = FilterFrom(input);
            const bool valid = FilterIsValid(record);
            FUZZ_CHECK(filter.set(record) == valid);
            if (valid)
                slots[record.Number] = {record, record.Activation == 1};
            break;
        }
        case 3: {
            const CanFrame frame = FrameFrom(input);
            FUZZ_CHECK(filter.accepts(frame) == ModelAccepts(slots, frame));
            break;
        }
        default:
            if (input.byte() == 0) {
                filter.reset();
                slots = {};
            }
            break;
        }
    }
    return 0;
}
