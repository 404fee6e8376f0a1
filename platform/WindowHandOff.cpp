#include "platform/WindowHandOff.h"

#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A worker that published its change within this long of its previous one being applied has its
// changes back to back: its next one is likely ready before a wake-up through the event loop would
// even arrive, so spinning for it pays. Slower flows sleep at once on both sides.
constexpr auto kBackToBack = std::chrono::microseconds(15);
// How long a worker with back-to-back changes spins on its published one: long enough for a window
// thread to be woken through its event loop.
constexpr auto kWorkerSpin = std::chrono::microseconds(50);
// How long the window thread waits for an awake worker's next change, at least and at most.
constexpr auto kDrainIdleMin = std::chrono::microseconds(5);
constexpr auto kDrainIdleMax = std::chrono::microseconds(50);
// The longest the window thread drains at a stretch before input and painting get their turn.
constexpr auto kDrainStretch = std::chrono::milliseconds(4);

enum Slot : int { Empty, Published, Applying, Applied, Dropped };

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Where the two sides of the hand-off last spun: a side that finds the other spinning on its own
// core yields to it at once, as spinning there only delays what it waits for.
struct SpinCpus {
    enum Side { Worker, Window };
    std::atomic<int> of[2] = {-1, -1};
};

// Spins until `done()` or until `limit` has passed; true when done. Reads the clock only now and
// then: on virtual machines a clock read can cost as much as the change it waits for.
template <typename Done>
bool SpinUntil(Done done, Clock::duration limit, SpinCpus& cpus, SpinCpus::Side side)
{
    const Clock::time_point until = Clock::now() + limit;
    int cpu = sched_getcpu();
    cpus.of[side].store(cpu, std::memory_order_relaxed);
    const SpinCpus::Side other = side == SpinCpus::Worker ? SpinCpus::Window : SpinCpus::Worker;
    for (unsigned round = 1;; ++round) {
        for (int i = 0; i < 32; ++i) {
            if (done())
                return true;
            CpuRelax();
        }
        if (Clock::now() >= until)
            return done();
        // On a busy machine the thread we wait for may be queued behind us on this core.
        if (cpus.of[other].load(std::memory_order_relaxed) == cpu || round % 8 == 0) {
            std::this_thread::yield();
            cpu = sched_getcpu();
            cpus.of[side].store(cpu, std::memory_order_relaxed);
        }
    }
}

} // namespace

struct WindowHandOff::Shared {
    explicit Shared(std::function<void()> whenChangesApplied)
        : windowThread(std::this_thread::get_id()), wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          afterChanges(std::move(whenChangesApplied))
    {
    }

    ~Shared()
    {
        // Normally Close has deleted the notifier on the window thread; otherwise leave it (and its
        // descriptor) to the window thread's event loop.
        if (notifier != nullptr)
            notifier->deleteLater();
        else
            ::close(wakeFd);
    }

    bool OnWindowThread() const { return std::this_thread::get_id() == windowThread; }

    // Any thread: makes the window thread's event loop call Drain.
    void Wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // Window thread: applies the published change, if any. True when one was applied;
    // `workerAwake` tells whether its worker was spinning on it rather than sleeping.
    bool ApplyPublished(bool& workerAwake)
    {
        if (closed.load())
            return false;
        int expected = Published;
        if (!slot.compare_exchange_strong(expected, Applying))
            return false;
        published();
        workerAwake = !workerSleeping.load();
        slot.store(Applied);
        slot.notify_all();
        return true;
    }

    // Window thread, having applied a change: how long to wait for the next one. A worker that is
    // awake (it spun on the change just applied) may have its next one at hand: wait a few of its
    // gaps, a little at least. A sleeping one takes a wake-up first: do not wait.
    Clock::duration DrainIdle(bool workerAwake) const
    {
        const Clock::duration gap(producerGap.load());
        if (!workerAwake)
            return Clock::duration::zero();
        if (gap >= kBackToBack)
            return kDrainIdleMin;
        return std::min<Clock::duration>(kDrainIdleMin + 4 * gap, kDrainIdleMax);
    }

    // Window thread, woken by Wake: applies changes while they come back to back, or until a
    // stretch is used up (then it asks to be woken again and returns).
    void Drain()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t readBytes = ::read(wakeFd, &count, sizeof count);
        draining.store(true);
        const Clock::time_point stretchEnd = Clock::now() + kDrainStretch;
        const auto isPublished = [this] { return slot.load() == Published; };
        unsigned applied = 0;
        Clock::duration idle = Clock::duration::zero();
        for (bool workerAwake = false;;) {
            const bool ready = isPublished() ||
                               (idle > Clock::duration::zero() && SpinUntil(isPublished, idle, spinCpus, SpinCpus::Window));
            if (!ready || !ApplyPublished(workerAwake))
                break;
            if (++applied % 8 == 0 && Clock::now() >= stretchEnd)
                break;
            idle = DrainIdle(workerAwake);
        }
        draining.store(false);
        if (applied > 0)
            AfterChanges();
        // A change published while `draining` was still set has not woken anyone: wake again.
        if (slot.load() == Published)
            Wake();
    }

    void AfterChanges() const
    {
        if (afterChanges)
            afterChanges();
    }

    // Worker thread: publishes `change` and waits until it is applied or dropped.
    bool PublishAndWait(ChangeRef change)
    {
        std::lock_guard oneAtATime(producers);
        if (closed.load())
            return false;
        const Clock::duration gap = Clock::now() - lastReturn;
        producerGap.store(gap.count());
        published = change;
        slot.store(Published);
        if (!draining.load())
            Wake();
        // Close may have come between the test above and the publication: then nobody applies it.
        int expected = Published;
        if (closed.load() && slot.compare_exchange_strong(expected, Dropped))
            slot.notify_all();

        // A draining window thread serves the change at once, and one woken for back-to-back changes
        // soon: spin. Otherwise sleep at once.
        const auto waiting = [](int state) { return state == Published || state == Applying; };
        if (draining.load() || gap < kBackToBack)
            SpinUntil([&] { return !waiting(slot.load()); }, kWorkerSpin, spinCpus, SpinCpus::Worker);
        int seen = slot.load();
        if (waiting(seen)) {
            workerSleeping.store(true);
            for (seen = slot.load(); waiting(seen); seen = slot.load())
                slot.wait(seen);
            workerSleeping.store(false);
        }
        slot.store(Empty);
        lastReturn = Clock::now();
        return seen == Applied;
    }

    void Close()
    {
        closed.store(true);
        int expected = Published;
        if (slot.compare_exchange_strong(expected, Dropped))
            slot.notify_all();
        delete notifier;
        notifier = nullptr;
    }

    const std::thread::id windowThread;
    const int wakeFd;
    const std::function<void()> afterChanges; // window thread
    QSocketNotifier* notifier = nullptr;      // window thread
    std::mutex producers;                     // one published change at a time
    std::atomic<int> slot{Empty};
    ChangeRef published{};                    // valid while the slot is Published or Applying
    Clock::time_point lastReturn{};           // when the latest published change was applied (producers)
    std::atomic<Clock::rep> producerGap{0};   // from then until the next change was published
    std::atomic<bool> draining{false};
    std::atomic<bool> workerSleeping{false};
    SpinCpus spinCpus;
    std::atomic<bool> closed{false};
};

WindowHandOff::WindowHandOff(std::function<void()> afterChanges)
    : m_shared(std::make_shared<Shared>(std::move(afterChanges)))
{
    m_shared->notifier = new QSocketNotifier(m_shared->wakeFd, QSocketNotifier::Read);
    std::weak_ptr<Shared> shared = m_shared;
    QObject::connect(m_shared->notifier, &QSocketNotifier::activated, m_shared->notifier, [shared] {
        if (const auto alive = shared.lock())
            alive->Drain();
    });
}

bool WindowHandOff::ApplyChange(ChangeRef change) const
{
    if (!m_shared->OnWindowThread())
        return m_shared->PublishAndWait(change);
    if (m_shared->closed.load())
        return false;
    change();
    m_shared->AfterChanges();
    return true;
}

void WindowHandOff::Close() const
{
    m_shared->Close();
}

} // namespace platform
