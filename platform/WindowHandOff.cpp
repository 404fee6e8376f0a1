#include "platform/WindowHandOff.h"

#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a worker spins on its published change before it sleeps, unless the window thread is
// draining (then it will be served within the stretch, and sleeping would only add a wake-up).
constexpr auto kWorkerSpin = std::chrono::microseconds(50);
// How long the window thread waits for the next change before it returns to its event loop: a
// worker that is running has its next change ready well within it; a slower flow is not worth
// spinning for.
constexpr auto kDrainIdle = std::chrono::microseconds(50);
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

// Spins until `done()`, or until `limit` has passed and `extend()` is false; true when done. Reads
// the clock only now and then: on virtual machines a clock read can cost as much as the change
// it waits for.
template <typename Done, typename Extend>
bool SpinUntil(Done done, Clock::duration limit, Extend extend)
{
    const Clock::time_point until = Clock::now() + limit;
    for (unsigned round = 1;; ++round) {
        for (int i = 0; i < 32; ++i) {
            if (done())
                return true;
            CpuRelax();
        }
        if (Clock::now() >= until && !extend())
            return done();
        // On a busy machine the thread we wait for may be queued behind us on this core.
        if (round % 8 == 0)
            std::this_thread::yield();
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

    // Window thread: applies the published change, if any. True when one was applied.
    bool ApplyPublished()
    {
        if (closed.load())
            return false;
        int expected = Published;
        if (!slot.compare_exchange_strong(expected, Applying))
            return false;
        published();
        slot.store(Applied);
        slot.notify_all();
        return true;
    }

    // Window thread, woken by Wake: applies changes until none comes for a short while, or until
    // a stretch is used up (then it asks to be woken again and returns).
    void Drain()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t readBytes = ::read(wakeFd, &count, sizeof count);
        draining.store(true);
        const Clock::time_point stretchEnd = Clock::now() + kDrainStretch;
        unsigned applied = 0;
        while (SpinUntil([this] { return slot.load() == Published; }, kDrainIdle, [] { return false; }) &&
               ApplyPublished()) {
            if (++applied % 8 == 0 && Clock::now() >= stretchEnd)
                break;
        }
        draining.store(false);
        if (applied > 0)
            AfterChanges();
        // A change published while `draining` was still set has not woken anyone: wake again.
        if (slot.load() == Published)
            Wake();
    }

    // The hook belongs to the window: never after Close, even when a change closed the hand-off.
    void AfterChanges() const
    {
        if (afterChanges && !closed.load())
            afterChanges();
    }

    // Worker thread: publishes `change` and waits until it is applied or dropped.
    bool PublishAndWait(ChangeRef change)
    {
        std::lock_guard oneAtATime(producers);
        if (closed.load())
            return false;
        published = change;
        slot.store(Published);
        if (!draining.load())
            Wake();
        // Close may have come between the test above and the publication: then nobody applies it.
        int expected = Published;
        if (closed.load() && slot.compare_exchange_strong(expected, Dropped))
            slot.notify_all();

        const auto waiting = [](int state) { return state == Published || state == Applying; };
        SpinUntil([&] { return !waiting(slot.load()); }, kWorkerSpin, [this] { return draining.load(); });
        int seen = slot.load();
        while (waiting(seen)) {
            slot.wait(seen);
            seen = slot.load();
        }
        slot.store(Empty);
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
    std::atomic<bool> draining{false};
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
