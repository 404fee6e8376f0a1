#include "platform/WindowHandOff.h"
#include "tests/support/EventLoopWakeUp.h"
#include "tests/support/ProcessEventsUntil.h"
#include "tests/support/StartWorker.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::WindowHandOff;

namespace {

class WindowHandOffTest : public ::testing::Test {
protected:
    ~WindowHandOffTest() override { handOff.Close(); }

    // Posts `change` from a worker of its own; returns Post's result once it has returned.
    bool PostedByAWorker(WindowHandOff::Change change)
    {
        auto worker = StartWorker([handOff = handOff, change = std::move(change)] { return handOff.Post(change); });
        return worker.wait_for(20s) == std::future_status::ready && worker.get();
    }

    // Runs the event loop until `worker` ends; closes the hand-off if it does not in time. The time
    // is only a guard against a hang: 20,000 hand-offs take what a busy machine gives them.
    template <typename T>
    bool Finishes(std::future<T>& worker, std::chrono::milliseconds timeout = 100s)
    {
        return ProcessEventsUntilFinished(worker, [this] { handOff.Close(); }, timeout);
    }

    WindowHandOff handOff{TheEventLoopsWakeUp()};
    const std::thread::id windowThread = std::this_thread::get_id();
};

TEST_F(WindowHandOffTest, ChangesFromAWorkerApplyOnTheWindowThreadInOrder)
{
    constexpr int kChanges = 20000;
    std::vector<int> applied;
    std::atomic<int> offThread{0};
    auto worker = std::async(std::launch::async, [&, handOff = handOff] {
        for (int i = 0; i < kChanges; ++i)
            if (!handOff.Post([&, i] {
                    if (std::this_thread::get_id() != windowThread)
                        ++offThread;
                    applied.push_back(i);
                }))
                return false;
        return true;
    });
    ASSERT_TRUE(Finishes(worker));
    EXPECT_TRUE(worker.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == static_cast<size_t>(kChanges); }));
    EXPECT_EQ(offThread.load(), 0);
    ASSERT_EQ(applied.size(), static_cast<size_t>(kChanges));
    for (int i = 0; i < kChanges; ++i)
        ASSERT_EQ(applied[static_cast<size_t>(i)], i);
}

// Pauses around the window thread's idle window make it stop draining just as the next change is
// published, again and again: no change may be left unapplied. Short pauses land within a slice
// or its rest; every tenth is longer, from none to past the rest's end, where the window thread
// goes idle.
TEST_F(WindowHandOffTest, NoChangeIsLostWhenDrainingStopsAsOneIsPublished)
{
    constexpr int kChanges = 3000;
    int applied = 0;
    auto worker = std::async(std::launch::async, [&, handOff = handOff] {
        for (int i = 0; i < kChanges; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(i % 120));
            if (i % 10 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(i / 10 % 60 * 100));
            handOff.Post([&] { ++applied; });
        }
    });
    ASSERT_TRUE(Finishes(worker, 120s));
    EXPECT_TRUE(ProcessEventsUntil([&] { return applied == kChanges; }));
    EXPECT_EQ(applied, kChanges);
}

TEST_F(WindowHandOffTest, BusyWindowThreadAppliesAWorkersChangeOnlyOnceItsLoopRuns)
{
    std::atomic<bool> applied{false};
    ASSERT_TRUE(PostedByAWorker([&] { applied = true; }));
    std::this_thread::sleep_for(200ms); // busy: no event loop
    EXPECT_FALSE(applied);
    EXPECT_TRUE(ProcessEventsUntil([&] { return applied.load(); }));
}

// Close drops what is queued and releases a worker waiting for room: its Post returns false and
// neither change is applied.
TEST(WindowHandOffClose, ReleasesAWaitingWorkerWithoutApplying)
{
    WindowHandOff handOff(TheEventLoopsWakeUp(), {}, 1);
    std::atomic<int> applied{0};
    std::atomic<bool> queuedFirst{false};
    auto worker = StartWorker([&, handOff] {
        queuedFirst = handOff.Post([&] { ++applied; });
        return handOff.Post([&] { ++applied; });
    });
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!queuedFirst && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(worker.wait_for(0s), std::future_status::timeout); // waiting for room
    handOff.Close();
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    EXPECT_TRUE(queuedFirst);
    ProcessEventsFor(20ms);
    EXPECT_EQ(applied.load(), 0);
}

TEST_F(WindowHandOffTest, PostAfterCloseIsDroppedOnEitherThread)
{
    handOff.Close();
    bool ranHere = false;
    EXPECT_FALSE(handOff.Post([&] { ranHere = true; }));
    EXPECT_FALSE(ranHere);
    std::atomic<bool> ranThere{false};
    auto worker = StartWorker([&, handOff = handOff] { return handOff.Post([&] { ranThere = true; }); });
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranThere);
}

TEST_F(WindowHandOffTest, OnTheWindowThreadPostRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(handOff.Post([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// A change of the window thread's own does not run the change a worker queued: only the event
// loop does.
TEST_F(WindowHandOffTest, WindowThreadChangeDoesNotApplyAPublishedOne)
{
    std::vector<int> order;
    ASSERT_TRUE(PostedByAWorker([&] { order.push_back(1); }));
    handOff.Post([&] { order.push_back(2); });
    EXPECT_EQ(order, std::vector<int>{2});
    EXPECT_TRUE(ProcessEventsUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// The hook after a run of changes runs on the window thread once the run's last change is applied
// and before any event of the window thread: whatever runs there finds every applied change
// followed by it. Runs end both ways: the worker pauses, or a run outlasts the window thread's
// stretch of draining (each change takes a few microseconds, a run a thousand changes).
TEST(WindowHandOffAfterChanges, RunsAfterEachRunOfChangesBeforeAnyEvent)
{
    const std::thread::id windowThread = std::this_thread::get_id();
    long applied = 0;       // window thread
    long appliedAtHook = 0; // window thread
    std::atomic<int> hooksOffThread{0};
    WindowHandOff handOff(TheEventLoopsWakeUp(), [&] {
        if (std::this_thread::get_id() != windowThread)
            ++hooksOffThread;
        appliedAtHook = applied;
    });
    int checks = 0;
    int changesNotFollowedByTheHook = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++checks;
        changesNotFollowedByTheHook += appliedAtHook == applied ? 0 : 1;
    });
    timer.start(0);
    constexpr long kChanges = 30000;
    auto worker = std::async(std::launch::async, [&, handOff] {
        for (long i = 0; i < kChanges; ++i) {
            if (i % 1000 == 0)
                std::this_thread::sleep_for(1ms); // now and then the run of changes ends
            handOff.Post([&] {
                const auto busyUntil = std::chrono::steady_clock::now() + 5us;
                while (std::chrono::steady_clock::now() < busyUntil) {
                }
                ++applied;
            });
        }
    });
    ASSERT_TRUE(ProcessEventsUntilFinished(worker, [&] { handOff.Close(); }, 120s));
    EXPECT_TRUE(ProcessEventsUntil([&] { return applied == kChanges; }, 120s));
    timer.stop();
    handOff.Close();
    EXPECT_EQ(applied, kChanges);
    EXPECT_EQ(appliedAtHook, kChanges);
    EXPECT_GT(checks, 0);
    EXPECT_EQ(changesNotFollowedByTheHook, 0);
    EXPECT_EQ(hooksOffThread.load(), 0);
}

TEST(WindowHandOffAfterChanges, FollowsAChangeAppliedAtOnceAndNotADroppedOne)
{
    std::vector<int> order;
    WindowHandOff handOff(TheEventLoopsWakeUp(), [&] { order.push_back(0); });
    EXPECT_TRUE(handOff.Post([&] { order.push_back(1); }));
    EXPECT_EQ(order, (std::vector<int>{1, 0}));
    handOff.Close();
    EXPECT_FALSE(handOff.Post([&] { order.push_back(2); }));
    auto worker = StartWorker([handOff, &order] { return handOff.Post([&] { order.push_back(3); }); });
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 0}));
}

TEST(WindowHandOffAfterChanges, DoesNotRunAfterAChangeThatClosedTheHandOff)
{
    int hooks = 0;
    WindowHandOff handOff(TheEventLoopsWakeUp(), [&] { ++hooks; });
    EXPECT_TRUE(handOff.Post([&] { handOff.Close(); }));
    auto worker = StartWorker([handOff] { return handOff.Post([] {}); });
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(hooks, 0);
}

// The same for a queued change that closes it: the changes behind it are dropped, and no hook
// follows the slice.
TEST(WindowHandOffAfterChanges, DoesNotRunAfterAQueuedChangeThatClosedTheHandOff)
{
    int hooks = 0;
    int appliedAfterClose = 0;
    bool closed = false;
    WindowHandOff handOff(TheEventLoopsWakeUp(), [&] { ++hooks; });
    auto worker = StartWorker([&, handOff] {
        return handOff.Post([&, handOff] {
            handOff.Close();
            closed = true;
        }) && handOff.Post([&] { ++appliedAfterClose; });
    });
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return closed; }));
    ProcessEventsFor(20ms);
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(appliedAfterClose, 0);
}

// With the queue full the worker waits instead of running further ahead, and nothing is lost:
// once the window thread applies changes it goes on, and every change is applied in order.
TEST(WindowHandOffQueue, FullQueueMakesTheWorkerWaitAndLosesNothing)
{
    constexpr int kCapacity = 8;
    constexpr int kChanges = 100;
    WindowHandOff handOff(TheEventLoopsWakeUp(), {}, kCapacity);
    std::vector<int> applied; // window thread
    std::atomic<int> posted{0};
    auto worker = StartWorker([&, handOff] {
        for (int i = 0; i < kChanges; ++i) {
            handOff.Post([&applied, i] { applied.push_back(i); });
            ++posted;
        }
    });
    // No event processing: the worker queues the capacity, then waits.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (posted < kCapacity && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(posted.load(), kCapacity);
    EXPECT_EQ(worker.wait_for(0s), std::future_status::timeout);
    EXPECT_TRUE(applied.empty());

    ASSERT_TRUE(ProcessEventsUntilFinished(worker, [&] { handOff.Close(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == static_cast<size_t>(kChanges); }));
    for (int i = 0; i < kChanges; ++i)
        ASSERT_EQ(applied[static_cast<size_t>(i)], i);
    handOff.Close();
}

// The window thread takes the whole queue at once: while it applies what it took, a worker fills
// the queue again instead of waiting for the window thread's turn to end.
TEST(WindowHandOffQueue, WorkerRefillsTheQueueWhileTheWindowThreadAppliesWhatItTook)
{
    constexpr int kCapacity = 8;
    WindowHandOff handOff(TheEventLoopsWakeUp(), {}, kCapacity);
    std::atomic<int> posted{0};
    int postedDuringFirst = 0;
    std::vector<int> applied;
    auto worker = StartWorker([&, handOff] {
        for (int i = 0; i < 3 * kCapacity; ++i) {
            handOff.Post([&, i] {
                if (i == 0) { // the first change waits until the worker has queued a full queue more
                    const auto giveUp = std::chrono::steady_clock::now() + 20s;
                    while (posted < 2 * kCapacity && std::chrono::steady_clock::now() < giveUp)
                        std::this_thread::sleep_for(1ms);
                    postedDuringFirst = posted;
                }
                applied.push_back(i);
            });
            ++posted;
        }
    });
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (posted < kCapacity && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(ProcessEventsUntilFinished(worker, [&] { handOff.Close(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == 3 * kCapacity; }));
    EXPECT_EQ(postedDuringFirst, 2 * kCapacity);
    for (int i = 0; i < 3 * kCapacity; ++i)
        ASSERT_EQ(applied[static_cast<size_t>(i)], i);
    handOff.Close();
}

// A worker whose flag says it may no longer wait, released while it waits for room, queues its
// change beyond the capacity and returns; it is applied later like any other.
TEST(WindowHandOffQueue, ReleasedWorkerWhoseFlagIsClearedQueuesBeyondTheCapacity)
{
    WindowHandOff handOff(TheEventLoopsWakeUp(), {}, 1);
    std::atomic<bool> mayWait{true};
    std::vector<int> applied;
    auto worker = StartWorker([&, handOff] {
        handOff.Post([&] { applied.push_back(1); }, mayWait);
        return handOff.Post([&] { applied.push_back(2); }, mayWait);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(worker.wait_for(0s), std::future_status::timeout); // waiting for room
    handOff.ReleaseWaitingWorkers();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(worker.wait_for(0s), std::future_status::timeout); // its flag still says wait
    mayWait = false;
    handOff.ReleaseWaitingWorkers();
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    EXPECT_TRUE(applied.empty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    handOff.Close();
}

// Posting never waits for the window thread unless the queue is full: a burst far below the
// capacity is queued at once while the window thread is not running its loop.
TEST(WindowHandOffQueue, PostReturnsBeforeTheChangeIsApplied)
{
    WindowHandOff handOff{TheEventLoopsWakeUp()};
    std::atomic<int> applied{0};
    auto worker = StartWorker([&, handOff] {
        for (int i = 0; i < 100; ++i)
            handOff.Post([&] { ++applied; });
    });
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(applied.load(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied == 100; }));
    handOff.Close();
}

// Waking the window thread needs no new file descriptor (the wake-up holds its own from the
// start): with none left to the process, a worker's change is still applied (no worker waits for
// ever).
TEST(WindowHandOffWakeUp, WorksWithNoFileDescriptorLeft)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime misbehaves without descriptors of its own (a false vptr report in
    // the child); the normal build runs this test.
    GTEST_SKIP() << "not under the sanitizers: they need file descriptors of their own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WindowHandOff handOff{TheEventLoopsWakeUp()};
            // The lowest free descriptor becomes the limit: no new one can be opened.
            const int lowestFree = ::dup(0);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(lowestFree);
            ::close(lowestFree);
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || ::dup(0) != -1)
                std::_Exit(2);
            std::atomic<bool> applied{false};
            auto worker = StartWorker([&, handOff] { return handOff.Post([&] { applied = true; }); });
            const bool finished = ProcessEventsUntilFinished(worker, [&] { handOff.Close(); }, 5s) && worker.get();
            std::_Exit(finished && ProcessEventsUntil([&] { return applied.load(); }, 5s) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The hand-off keeps a change of its own: it runs once, after the worker's object is gone, and
// once more when posted again on the window thread.
TEST_F(WindowHandOffTest, RunsEachPostedChangeOnceFromItsOwnCopy)
{
    struct Counting {
        int* runs;
        void operator()() const { ++*runs; }
    };
    int runs = 0; // window thread
    ASSERT_TRUE(PostedByAWorker(Counting{&runs}));
    EXPECT_TRUE(ProcessEventsUntil([&] { return runs == 1; }));
    ProcessEventsFor(20ms);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(handOff.Post(Counting{&runs}));
    EXPECT_EQ(runs, 2);
}

// A reserved place keeps its turn: changes queued after it wait until it is filled, and
// ApplyPending applies everything up to it.
TEST_F(WindowHandOffTest, AReservedPlaceHoldsTheChangesQueuedAfterItUntilFilled)
{
    std::vector<int> applied;
    auto producers = std::async(std::launch::async, [&, handOff = handOff] {
        handOff.Post([&] { applied.push_back(1); });
        const WindowHandOff::Place place = handOff.Reserve(std::chrono::hours(1));
        handOff.Post([&] { applied.push_back(3); });
        return place;
    });
    const WindowHandOff::Place place = producers.get();
    handOff.ApplyPending();
    EXPECT_EQ(applied, std::vector<int>{1});
    ProcessEventsUntil([] { return false; }, 50ms);
    EXPECT_EQ(applied, std::vector<int>{1});
    auto filler = std::async(std::launch::async, [&, handOff = handOff] { handOff.Fill(place, [&] { applied.push_back(2); }); });
    filler.get();
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == 3; }));
    EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
}

// A place not filled in time is given up: the changes behind it go on, and its change, when it
// still comes, is applied where the queue is then.
TEST_F(WindowHandOffTest, AReservedPlaceNotFilledInTimeIsGivenUpAndItsLateChangeComesLast)
{
    std::vector<int> applied;
    auto producers = std::async(std::launch::async, [&, handOff = handOff] {
        const WindowHandOff::Place place = handOff.Reserve(100ms);
        handOff.Post([&] { applied.push_back(2); });
        return place;
    });
    const WindowHandOff::Place place = producers.get();
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == 1; }));
    auto filler = std::async(std::launch::async, [&, handOff = handOff] {
        handOff.Post([&] { applied.push_back(3); });
        handOff.Fill(place, [&] { applied.push_back(1); });
    });
    filler.get();
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == 3; }));
    EXPECT_EQ(applied, (std::vector<int>{2, 3, 1}));
}

// While the workers are held (a user action), a worker's change waits for the hold's end, unless
// the worker is told to stop.
TEST_F(WindowHandOffTest, HeldWorkersWaitUntilTheHoldEndsUnlessToldToStop)
{
    std::vector<int> applied;
    std::optional<WindowHandOff::WorkersHeld> held{handOff.HoldWorkers()};
    std::atomic<bool> mayWait{true};
    auto worker = std::async(std::launch::async, [&, handOff = handOff] { return handOff.Post([&] { applied.push_back(1); }, mayWait); });
    EXPECT_EQ(worker.wait_for(100ms), std::future_status::timeout);
    handOff.ApplyPending();
    EXPECT_TRUE(applied.empty());
    held.reset();
    ASSERT_TRUE(Finishes(worker));
    EXPECT_TRUE(worker.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied.size() == 1; }));

    held.emplace(handOff.HoldWorkers());
    auto stopping = std::async(std::launch::async, [&, handOff = handOff] { return handOff.Post([&] { applied.push_back(2); }, mayWait); });
    EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout);
    mayWait = false;
    handOff.ReleaseWaitingWorkers();
    ASSERT_TRUE(Finishes(stopping));
    EXPECT_TRUE(stopping.get());
    held.reset();
}

// A handle the worker kept works after the window's own handle is gone; changes are then dropped.
TEST(WindowHandOff, WorkersCopyOutlivesTheWindow)
{
    std::optional<WindowHandOff> window{std::in_place, TheEventLoopsWakeUp()};
    WindowHandOff workersCopy = *window;
    window->Close();
    window.reset();
    auto worker = StartWorker([workersCopy] { return workersCopy.Post([] {}); });
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(worker.get());
}

// While a worker floods changes, the window thread's own events still get their turn: timer ticks
// and a posted call are handled while the flood is still going.
TEST_F(WindowHandOffTest, EventsStillRunWhileAWorkerFloods)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> flooding{true};
    std::atomic<long> applied{0};
    long posted = 0; // worker, read once it has finished
    auto worker = std::async(std::launch::async, [&, handOff = handOff] {
        // Gives up after a while, so that a window thread that never leaves its drain fails the
        // test instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!stop && std::chrono::steady_clock::now() < giveUp)
            posted += handOff.Post([&] { ++applied; }) ? 1 : 0;
        flooding = false;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return applied > 1000; }));
    int ticksDuringFlood = 0;
    bool postedDuringFlood = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksDuringFlood += flooding ? 1 : 0; });
    timer.start(1);
    QMetaObject::invokeMethod(&timer, [&] { postedDuringFlood = flooding; }, Qt::QueuedConnection);
    ProcessEventsUntil([&] { return (postedDuringFlood && ticksDuringFlood >= 200) || !flooding; }, 60s);
    EXPECT_TRUE(postedDuringFlood);
    EXPECT_GE(ticksDuringFlood, 200);
    stop = true;
    ASSERT_TRUE(Finishes(worker));
    EXPECT_TRUE(ProcessEventsUntil([&] { return applied == posted; }));
}

} // namespace

namespace {

// A wake-up the test runs by hand: it records what the hand-off asked for.
struct ManualWakeUp {
    struct Requests {
        std::atomic<int> wakes{0};
        std::vector<std::chrono::milliseconds> restsAsked; // window thread only
        std::function<void()> handler;
    };

    class WakeUp final : public platform::WindowWakeUp {
    public:
        explicit WakeUp(Requests& requests) : m_requests(requests) {}
        void Wake() override { ++m_requests.wakes; }
        void WakeAfter(std::chrono::milliseconds delay) override { m_requests.restsAsked.push_back(delay); }

    private:
        Requests& m_requests;
    };

    platform::MakeWindowWakeUp Maker()
    {
        return [this](std::function<void()> handler) {
            requests.handler = std::move(handler);
            return std::make_unique<WakeUp>(requests);
        };
    }

    Requests requests;
};

void PostFromAWorker(const WindowHandOff& handOff, int& applied, int changes)
{
    std::thread([&, handOff, changes] {
        for (int i = 0; i < changes; ++i)
            handOff.Post([&] { ++applied; });
    }).join();
}

// The window thread applies one change from a worker, then rests.
void RestAfterOneChange(ManualWakeUp& wakeUp, const WindowHandOff& handOff, int& applied)
{
    PostFromAWorker(handOff, applied, 1);
    wakeUp.requests.handler();
    ASSERT_EQ(wakeUp.requests.restsAsked.size(), 1U);
}

} // namespace

// Frames arriving one by one wake the window thread once, then it comes back at the end of each
// rest for whatever came meanwhile: one wake-up a rest, not one a change.
TEST(WindowHandOffWakeUps, AtMostOneARestWhileChangesKeepComing)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker()};
    int applied = 0;

    PostFromAWorker(handOff, applied, 1);
    EXPECT_EQ(wakeUp.requests.wakes, 1);
    wakeUp.requests.handler();
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(wakeUp.requests.restsAsked.size(), 1U);
    EXPECT_GE(wakeUp.requests.restsAsked[0], 1ms);
    EXPECT_LE(wakeUp.requests.restsAsked[0], WindowHandOff::kRest);

    PostFromAWorker(handOff, applied, 3); // while it rests: no wake-up of their own
    EXPECT_EQ(wakeUp.requests.wakes, 1);
    EXPECT_EQ(applied, 1);
    wakeUp.requests.handler(); // the rest's end
    EXPECT_EQ(applied, 4);
    EXPECT_EQ(wakeUp.requests.restsAsked.size(), 2U);

    wakeUp.requests.handler(); // a rest with nothing come: idle again
    EXPECT_EQ(wakeUp.requests.restsAsked.size(), 2U);
    PostFromAWorker(handOff, applied, 1);
    EXPECT_EQ(wakeUp.requests.wakes, 2);
    handOff.Close();
}

// A user action ends the rest: the bus's answer to a click wakes the window thread as it comes,
// whether it is handed over after the action applied the queue or while it did; what was queued
// before the action is applied by the action itself.
TEST(WindowHandOffWakeUps, AUserActionEndsTheRest)
{
    for (const bool answerDuringTheApply : {false, true}) {
        SCOPED_TRACE(answerDuringTheApply ? "the answer comes during the apply" : "the answer comes after it");
        ManualWakeUp wakeUp;
        WindowHandOff handOff{wakeUp.Maker()};
        int applied = 0;
        RestAfterOneChange(wakeUp, handOff, applied);
        std::thread([&, handOff] {
            handOff.Post([&, handOff] {
                ++applied;
                if (answerDuringTheApply)
                    PostFromAWorker(handOff, applied, 1);
            });
        }).join();
        EXPECT_EQ(wakeUp.requests.wakes, 1); // resting
        handOff.ApplyPending();
        EXPECT_EQ(applied, 2);
        if (!answerDuringTheApply)
            PostFromAWorker(handOff, applied, 1);
        EXPECT_EQ(wakeUp.requests.wakes, 2);
        wakeUp.requests.handler();
        EXPECT_EQ(applied, 3);
        handOff.Close();
    }
}

// Held at a reserved place after applying what came before it, the window thread is woken by the
// place's fill at once: a tick's line does not wait for a rest.
TEST(WindowHandOffWakeUps, AFillWakesTheWindowHeldAtItsPlace)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker()};
    int applied = 0;
    WindowHandOff::Place place{};
    std::thread([&, handOff] {
        handOff.Post([&] { ++applied; });
        place = handOff.Reserve(std::chrono::hours(1));
    }).join();
    wakeUp.requests.handler();
    EXPECT_EQ(applied, 1);
    const int wakesBefore = wakeUp.requests.wakes;
    std::thread([&, handOff] { handOff.Fill(place, [&] { ++applied; }); }).join();
    EXPECT_EQ(wakeUp.requests.wakes, wakesBefore + 1);
    wakeUp.requests.handler();
    EXPECT_EQ(applied, 2);
    handOff.Close();
}

// As a frame ends, what came while the window thread rests is applied at once, and the rest goes
// on; while a slice is due instead (woken, not resting), that slice applies it.
TEST(WindowHandOffWakeUps, AFramesEndAppliesWhatCameDuringTheRest)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker()};
    int applied = 0;
    PostFromAWorker(handOff, applied, 1);
    handOff.ApplyDuringRest();
    EXPECT_EQ(applied, 0);
    wakeUp.requests.handler();
    EXPECT_EQ(applied, 1);

    PostFromAWorker(handOff, applied, 2);
    handOff.ApplyDuringRest();
    EXPECT_EQ(applied, 3);
    EXPECT_EQ(wakeUp.requests.wakes, 1);
    EXPECT_EQ(wakeUp.requests.restsAsked.size(), 1U);
    handOff.Close();
}

// An Auto Send tick's place met during the rest holds the frame's end there; its fill, and what
// came behind it, follow at the rest's end in their order.
TEST(WindowHandOffWakeUps, AFramesEndStopsAtAPlaceNotYetFilled)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker()};
    std::vector<std::string> order;
    std::thread([&, handOff] { handOff.Post([&] { order.push_back("first"); }); }).join();
    wakeUp.requests.handler(); // now it rests
    WindowHandOff::Place place{};
    std::thread([&, handOff] {
        handOff.Post([&] { order.push_back("before the tick"); });
        place = handOff.Reserve(std::chrono::hours(1));
        handOff.Post([&] { order.push_back("after the tick"); });
    }).join();
    handOff.ApplyDuringRest();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "before the tick"}));
    std::thread([&, handOff] { handOff.Fill(place, [&] { order.push_back("the tick"); }); }).join();
    wakeUp.requests.handler(); // the rest's end
    EXPECT_EQ(order, (std::vector<std::string>{"first", "before the tick", "the tick", "after the tick"}));
    handOff.Close();
}

// A frame can end within a change: a message box it opens, or (on Windows) a message the window
// is sent while the change writes a text. There it applies nothing, so the changes queued behind
// that one (frames received after an Auto Send tick's place) stay behind it, whether a slice or a
// user action applies it.
TEST(WindowHandOffWakeUps, AFramesEndWithinAChangeAppliesNothing)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker()};
    std::vector<std::string> order;
    const WindowHandOff& window = handOff; // the one on the window thread
    const auto postTickThenFrame = [&](const std::string& tick) {
        std::thread([&, handOff] {
            handOff.Post([&, tick] {
                order.push_back(tick + " begins");
                window.ApplyDuringRest();
                order.push_back(tick + " ends");
            });
            handOff.Post([&, tick] { order.push_back("frame after " + tick); });
        }).join();
    };
    std::thread([&, handOff] { handOff.Post([&] { order.push_back("first"); }); }).join();
    wakeUp.requests.handler(); // now it rests

    postTickThenFrame("tick 1");
    wakeUp.requests.handler(); // the rest's end: a slice
    postTickThenFrame("tick 2");
    handOff.ApplyPending(); // a user action
    EXPECT_EQ(order, (std::vector<std::string>{"first", "tick 1 begins", "tick 1 ends", "frame after tick 1",
                                               "tick 2 begins", "tick 2 ends", "frame after tick 2"}));
    handOff.Close();
}

// A rest does not hold up a queue that fills: a quarter of it queued ends the rest at once.
TEST(WindowHandOffWakeUps, AQueueFillingUpEndsTheRest)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker(), {}, 16};
    int applied = 0;
    RestAfterOneChange(wakeUp, handOff, applied);
    PostFromAWorker(handOff, applied, 3);
    EXPECT_EQ(wakeUp.requests.wakes, 1);
    PostFromAWorker(handOff, applied, 1); // the fourth of 16
    EXPECT_EQ(wakeUp.requests.wakes, 2);
    wakeUp.requests.handler();
    EXPECT_EQ(applied, 5);
    handOff.Close();
}

// More than a slice holds: woken again at once, so input and painting run between slices and the
// rest does not slow a flood.
TEST(WindowHandOffWakeUps, MoreThanASliceHoldsWakesAgainAtOnce)
{
    ManualWakeUp wakeUp;
    WindowHandOff handOff{wakeUp.Maker()};
    int applied = 0;
    std::thread([&, handOff] {
        for (int i = 0; i < 64; ++i)
            handOff.Post([&] {
                std::this_thread::sleep_for(1ms);
                ++applied;
            });
    }).join();
    EXPECT_EQ(wakeUp.requests.wakes, 1);
    wakeUp.requests.handler();
    EXPECT_GT(applied, 0);
    EXPECT_LT(applied, 64);
    EXPECT_EQ(wakeUp.requests.wakes, 2);
    EXPECT_TRUE(wakeUp.requests.restsAsked.empty());
    handOff.Close();
}
