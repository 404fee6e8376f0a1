// A user action during a flood is shown after every frame the receive worker had received before
// it began, whatever the queue to the window thread holds: in the record, which keeps the log's
// order with the log's times, a sent frame is followed by at most one frame received before it
// (the one the worker held in hand). The real window on the real library's flood.
#include "record/TrafficSink.h"
#include "res/resource.h"
#include "tests/support/LibraryWindowFixture.h"
#include "tests/support/ProcessEventsUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The record as it comes: only the direction and time of each frame.
class RecordedTimes : public record::TrafficSink {
public:
    struct Entry {
        record::Direction direction;
        platform::WallTime time;
    };
    void Record(const CAN_Message&, record::Direction direction, platform::WallTime time) override
    {
        entries.push_back({direction, time});
    }
    void Begin() override {}
    void Connected(int) override {}
    void WriteOutNow() override {}

    std::vector<Entry> entries; // window thread
};

class UserActionOrderTest : public LibraryWindowFixture {
protected:
    void SetUp() override { record = &recorded; }

    // Lets the flood fill the queue to the window thread, which does not look meanwhile, then acts.
    void ActDuringAFullQueue(int button)
    {
        std::this_thread::sleep_for(30ms);
        window->Command(button);
        ProcessEventsFor(20ms);
    }

    // For each sent frame, the received frames after it stamped before it.
    std::vector<int> ReceivedEarlierAfterEachSend() const
    {
        std::vector<int> earlier;
        const auto& entries = recorded.entries;
        for (std::size_t sent = 0; sent < entries.size(); ++sent) {
            if (entries[sent].direction != record::Direction::Sent)
                continue;
            int count = 0;
            for (std::size_t after = sent + 1; after < entries.size(); ++after)
                count += entries[after].direction == record::Direction::Received && entries[after].time.unixMicroseconds < entries[sent].time.unixMicroseconds;
            earlier.push_back(count);
        }
        return earlier;
    }

    RecordedTimes recorded;
};

TEST_F(UserActionOrderTest, ASendDuringAFloodFollowsEveryFrameReceivedBeforeIt)
{
    Open("sim:flood");
    ProcessEventsFor(200ms);
    for (int click = 0; click < 10; ++click)
        ActDuringAFullQueue(IDC_BUTTON_SEND);
    window->Command(IDC_BUTTON_CLOSE);

    const std::vector<int> earlier = ReceivedEarlierAfterEachSend();
    ASSERT_EQ(earlier.size(), 10u);
    for (std::size_t click = 0; click < earlier.size(); ++click)
        EXPECT_LE(earlier[click], 1) << "send " << click + 1;
}

} // namespace
