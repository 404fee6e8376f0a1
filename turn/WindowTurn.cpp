#include "turn/WindowTurn.h"

#include "platform/DialogItems.h"
#include "platform/WorkerThread.h"

#include <condition_variable>

namespace {

using Clock = WindowTurn::Clock;

constexpr Clock::rep kNoCall = 0;

Clock::rep Ticks(Clock::time_point time)
{
    return time.time_since_epoch().count();
}

// One call made for the window, between its thread and the window thread.
struct CallState {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool late = false; // the window waits no more: the call shows its own outcome
};

} // namespace

struct WindowTurn::Shared {
    // The library's turn: whoever holds it may call.
    mutable platform::InheritingMutex library;
    // When the call of the turn's holder went into the library (kNoCall: none is inside). A call
    // made for the window that came back late keeps it set until it returns.
    std::atomic<Clock::rep> callSince{kNoCall};
    std::atomic<bool> lateCallInside{false};

    // Any thread: the turn, or none while a call inside the library does not answer. `calling`:
    // the taker's call goes in at once (it is inside until the turn is given back).
    LibraryTurn Take(bool calling)
    {
        LibraryTurn taken;
        std::unique_lock<platform::InheritingMutex>& turn = taken.m_lock;
        turn = std::unique_lock(library, std::defer_lock);
        for (;;) {
            const Clock::rep since = callSince.load();
            const Clock::time_point now = Clock::now();
            const Clock::time_point noAnswerAt =
                since == kNoCall ? now + kAnswerWait : Clock::time_point(Clock::duration(since)) + kAnswerWait;
            if (now >= noAnswerAt)
                return {};
            if (turn.try_lock_until(noAnswerAt))
                break;
            if (callSince.load() == since)
                return {}; // the same call, and it does not answer
        }
        if (lateCallInside.load())
            return {};
        taken.m_shared = this;
        if (calling)
            callSince.store(Ticks(Clock::now()));
        return taken;
    }
};

WindowTurn::LibraryTurn::~LibraryTurn()
{
    // A call made for the window that came back late still counts as inside until it returns.
    if (m_shared != nullptr && m_lock.owns_lock() && !m_shared->lateCallInside.load())
        m_shared->callSince.store(kNoCall);
}

WindowTurn::LibraryTurn WindowTurn::Library::Take() const
{
    return m_shared->Take(true);
}

WindowTurn::WindowTurn(platform::DialogItems& window, std::function<void()> noAnswer)
    : m_window([&window](std::function<void()> handler) { return window.MakeWakeUp(std::move(handler)); }),
      m_noAnswer(std::move(noAnswer)),
      m_shared(std::make_shared<Shared>())
{
}

WindowTurn::~WindowTurn()
{
    WindowGone();
}

WindowTurn::UserAction::UserAction(WindowTurn& turn, bool withLibrary)
    : m_turn(turn), m_workersHeld(turn.m_window.HoldWorkers())
{
    if (withLibrary) {
        m_library = turn.m_shared->Take(false);
        turn.m_actionTurn = &m_library;
    }
    turn.m_window.ApplyPending();
}

WindowTurn::UserAction::~UserAction()
{
    if (m_turn.m_actionTurn == &m_library)
        m_turn.m_actionTurn = nullptr;
}

WindowTurn::UserAction WindowTurn::BeginUserAction(bool withLibrary)
{
    return UserAction(*this, withLibrary);
}

bool WindowTurn::CallForWindow(std::function<void()> call, std::function<void()> lateOutcome,
                               const std::function<void()>& noTurn)
{
    // Outside a user action (a late outcome's own calls, start-up) a call takes a turn of its own.
    LibraryTurn ownTurn;
    LibraryTurn* turn = m_actionTurn;
    if (turn == nullptr) {
        ownTurn = m_shared->Take(false);
        turn = &ownTurn;
    }
    if (!*turn || m_shared->lateCallInside.load()) {
        (noTurn ? noTurn : m_noAnswer)();
        return false;
    }

    auto state = std::make_shared<CallState>();
    const auto work = std::make_shared<std::function<void()>>(std::move(call));
    m_shared->callSince.store(Ticks(Clock::now()));
    const auto thread = platform::WorkerThread::Start(
        [state, work, shared = m_shared, window = m_window, lateOutcome = std::move(lateOutcome)] {
            (*work)();
            std::unique_lock lock(state->mutex);
            state->done = true;
            if (!state->late) {
                state->returned.notify_all();
                return;
            }
            lock.unlock();
            shared->callSince.store(kNoCall);
            shared->lateCallInside.store(false);
            window.Post(lateOutcome);
        },
        platform::WorkerThread::Priority::Normal);
    if (thread == nullptr) {
        (*work)(); // no thread to be had: the window's own, as a last resort
        m_shared->callSince.store(kNoCall);
        return true;
    }
    std::unique_lock lock(state->mutex);
    if (!state->returned.wait_for(lock, kAnswerWait, [&] { return state->done; })) {
        state->late = true;
        m_shared->lateCallInside.store(true);
        lock.unlock();
        m_noAnswer();
        return false;
    }
    m_shared->callSince.store(kNoCall);
    return true;
}

bool WindowTurn::CallOutsideTurn(std::function<void()> call, Clock::time_point deadline)
{
    const auto thread = platform::WorkerThread::Start(std::move(call), platform::WorkerThread::Priority::Normal);
    if (thread == nullptr)
        return false;
    const auto left = std::max(deadline - Clock::now(), Clock::duration(0));
    return thread->WaitForEnd(std::chrono::ceil<std::chrono::milliseconds>(left));
}
