// Refusals in a loop: the library's lines on stderr stay bounded, whatever the transport, while a
// different refusal still gets its line.
#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/LibraryLines.h"
#include "tests/adapterlib/support/BusVariableGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

std::size_t linesIn(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Eight threads connecting CAN2 where no device is named for it, as a program retrying would.
void connectCan2FromEightThreads()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 400; ++i)
                EXPECT_EQ(CAN_Connect(kChannelCan2), 0);
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST(LibraryLines, RefusalsFromEightThreadsDoNotFloodStderr)
{
    BusVariableGuard bus;
    // Only CAN1's port named: CAN2 is refused before any port is touched, on every system.
    bus.set("slcan:limit-port-0");
    ::testing::internal::CaptureStderr();
    connectCan2FromEightThreads();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(linesIn(printed), 1u) << "the refusal must still be said";
    EXPECT_LE(linesIn(printed), std::size_t{LibraryLines::kBurst}) << printed.substr(0, 2000);

    // Another refusal is a line of its own, not held back by the first one's flood.
    bus.set("nosuchtransport-after-flood");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CAN_Connect(kChannelCan1), 0);
    const std::string other = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(other.find("nosuchtransport-after-flood"), std::string::npos) << other;
    EXPECT_EQ(linesIn(other), 1u) << other;
}

TEST(LibraryLines, ALineSaidInALoopPassesOnlyTheBurstInAnInterval)
{
    ::testing::internal::CaptureStderr();
    for (unsigned i = 0; i < LibraryLines::kBurst + 7; ++i)
        LibraryLines::say("a line said in a loop");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesIn(printed), std::size_t{LibraryLines::kBurst}) << printed;
    EXPECT_EQ(printed.find("left out"), std::string::npos) << "nothing was held back yet when these passed";
}

} // namespace
