// The window's turn at the adapter library and at the window thread.
//
// The library is called by one caller at a time: a user action (a button, the window's own
// timer) or an Auto Send tick. A third-party library can hang (an adapter pulled mid-call, a
// driver stuck), so the window thread never waits on it for longer than kAnswerWait: the calls
// made for the window run on a thread of their own. A call that has been inside the library that
// long does not answer. While it is there nobody else calls the library: callers are told at
// once, and its outcome is shown when it comes back.
//
// Changes from other threads reach the window thread through the hand-off held here, in the
// order they were handed over. A user action is shown after every frame the receive worker had
// received before it began: the action holds the worker at the hand-off (a worker keeps at most
// its one frame in hand) and applies what the hand-off holds before it acts.
#pragma once

#include "platform/InheritingMutex.h"
#include "platform/WindowHandOff.h"

namespace platform {
class DialogItems;
}

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class WindowTurn {
public:
    using Clock = std::chrono::steady_clock;
    // Far beyond what any call of the library takes when the adapter works.
    static constexpr std::chrono::milliseconds kAnswerWait{2000};

    // On the window thread, whose wake-ups `window` makes. `noAnswer` runs there when a call made
    // for the window has not come back within kAnswerWait, and when a button finds the library's
    // turn held by such a call.
    WindowTurn(platform::DialogItems& window, std::function<void()> noAnswer);
    ~WindowTurn(); // WindowGone()
    WindowTurn(const WindowTurn&) = delete;
    WindowTurn& operator=(const WindowTurn&) = delete;

    struct Shared; // shared with the threads of calls, which may outlive the window

    // The library's turn, held while calling; empty (false) when a call does not answer.
    class LibraryTurn {
    public:
        LibraryTurn() = default;
        LibraryTurn(LibraryTurn&&) noexcept = default;
        LibraryTurn& operator=(LibraryTurn&&) noexcept = default;
        ~LibraryTurn();
        explicit operator bool() const { return m_lock.owns_lock(); }

    private:
        friend struct Shared;
        std::unique_lock<platform::InheritingMutex> m_lock;
        Shared* m_shared = nullptr;
    };

    // The library's turn for threads other than the window's (the Auto Send ticks): a copyable
    // handle that may outlive the window.
    class Library {
    public:
        explicit Library(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        // Takes the turn, waiting while another caller has it, at most until that caller's call
        // does not answer. Hold it while calling.
        LibraryTurn Take() const;

    private:
        std::shared_ptr<Shared> m_shared;
    };
    Library ForOtherThreads() const { return Library(m_shared); }

    // Window thread: a user action, from its beginning to its end.
    class UserAction {
    public:
        UserAction(UserAction&&) = delete;
        ~UserAction();

    private:
        friend class WindowTurn;
        UserAction(WindowTurn& turn, bool withLibrary);
        WindowTurn& m_turn;
        platform::WindowHandOff::WorkersHeld m_workersHeld;
        LibraryTurn m_library;
    };
    // It holds the workers back, takes the library's turn when `withLibrary` (waiting for an
    // Auto Send tick inside the library, at most until that call does not answer) and applies
    // what the hand-off holds. Never across a modal box: ticks and frames wait while it lasts.
    [[nodiscard]] UserAction BeginUserAction(bool withLibrary = true);

    // Window thread: `call` runs in the library on a thread of its own, in the user action's turn
    // (or in a turn of its own, outside an action), and `outcome` gets its result on the window
    // thread: at once when it comes back within kAnswerWait; else `noAnswer` is shown now and the
    // outcome when it comes back, through the hand-off (so only while the window is there). When a
    // call does not answer, nothing is called and `noTurn` runs instead (by default `noAnswer`).
    template <class Result>
    void Call(std::function<Result()> call, std::function<void(Result)> outcome, std::function<void()> noTurn = {})
    {
        auto result = std::make_shared<std::optional<Result>>();
        const bool answered = CallForWindow([call = std::move(call), result] { *result = call(); },
                                            [outcome, result] { outcome(std::move(**result)); }, noTurn);
        if (answered)
            outcome(std::move(**result));
    }

    // The same for a function that fills one value (preset to zero): `outcome` gets its result
    // and the value.
    template <class Value>
    void CallFilling(int (*function)(Value*), std::function<void(int result, Value value)> outcome)
    {
        struct Filled {
            int result;
            Value value;
        };
        Call<Filled>(
            [function] {
                Filled filled{0, Value{}};
                filled.result = function(&filled.value);
                return filled;
            },
            [outcome = std::move(outcome)](Filled filled) { outcome(filled.result, filled.value); });
    }

    // Window thread: runs `call` on a thread of its own, outside the turn (CAN_Disconnect, which
    // may free a call that does not answer), waiting for it until `deadline`. False when it had
    // not come back by then.
    bool CallOutsideTurn(std::function<void()> call, Clock::time_point deadline);

    // The queue to the window thread: a change posted there, or filled into a place reserved
    // there, is applied in order with every other (the received frames among them).
    platform::WindowHandOff HandOff() const { return m_window; }
    // Window thread: applies what the queue holds (Close's own order; a user action does it as it
    // begins).
    void ApplyPending() const { m_window.ApplyPending(); }
    // Window thread: a worker waiting for room in the queue looks at its `mayWait` again: call
    // after clearing a worker's flag, before waiting on this thread for its end.
    void ReleaseWaitingWorkers() const { m_window.ReleaseWaitingWorkers(); }
    // Window thread: the window is gone; changes handed over from now on are dropped, queued ones
    // too.
    void WindowGone() const { m_window.Close(); }

private:
    bool CallForWindow(std::function<void()> call, std::function<void()> lateOutcome, const std::function<void()>& noTurn);

    platform::WindowHandOff m_window;
    std::function<void()> m_noAnswer;
    std::shared_ptr<Shared> m_shared;
    LibraryTurn* m_actionTurn = nullptr; // the running user action's, on the window thread
};
