#include "platform/WakeOnTime.h"

#ifdef QDM2600_ASK_REALTIMEKIT
#include <dbus/dbus.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The lowest real-time priority already runs ahead of every normal thread; a thread that blocks
// after a short piece of work cannot starve them (and the kernel keeps them a share regardless).
bool EnterRealTimeRoundRobin()
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
}

#ifdef QDM2600_ASK_REALTIMEKIT

// RealtimeKit grants only to a process whose real-time threads cannot run away: one that would
// run 200 ms without sleeping is stopped by the kernel.
constexpr rlim_t kRealtimeKitCpuLimitUs = 200'000;
// A desktop answers at once; a bus that takes longer is not one to wait for at a thread's start.
constexpr auto kRealtimeKitAnswer = std::chrono::milliseconds(1000);

bool LimitRealTimeCpu()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRealtimeKitCpuLimitUs)
        return true;
    limit.rlim_max = kRealtimeKitCpuLimitUs;
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

// The system bus's address: the variable every D-Bus client reads, else the standard socket.
const char* SystemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : "unix:path=/var/run/dbus/system_bus_socket";
}

// A private connection, closed again: nothing of it stays in the process.
struct BusConnection {
    DBusConnection* bus;
    ~BusConnection()
    {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
};

// Queues a method call on `bus`; its reply comes through the returned pending call (null: none).
DBusPendingCall* Call(DBusConnection* bus, DBusMessage* call, int timeoutMs)
{
    DBusPendingCall* pending = nullptr;
    if (call == nullptr)
        return nullptr;
    if (!dbus_connection_send_with_reply(bus, call, &pending, timeoutMs))
        pending = nullptr;
    dbus_message_unref(call);
    return pending;
}

// How an exchange with RealtimeKit ended: the class granted, an answer that did not grant it, or
// no answer (no bus, no RealtimeKit on it, or none within kRealtimeKitAnswer).
enum class Answer { Granted, NotGranted, None };

// Asks RealtimeKit on the system bus for the real-time round-robin class at its lowest priority
// for `thread` (of this process), the process's real-time CPU limit lowered first once a bus is
// there. The whole exchange, the login and the bus's greeting too, runs within kRealtimeKitAnswer,
// whatever the other end does: the Hello and the request go out together, and the connection is
// read only until that time is over.
Answer AskRealtimeKitOnce(pid_t thread)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* opened = dbus_connection_open_private(SystemBusAddress(), &error);
    dbus_error_free(&error);
    if (opened == nullptr)
        return Answer::None;
    const BusConnection connection{opened};
    if (!LimitRealTimeCpu())
        return Answer::None;
    dbus_connection_set_exit_on_disconnect(opened, FALSE);
    const auto deadline = std::chrono::steady_clock::now() + kRealtimeKitAnswer;
    const int timeoutMs = static_cast<int>(kRealtimeKitAnswer.count());

    DBusPendingCall* hello = Call(opened, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                                      DBUS_INTERFACE_DBUS, "Hello"),
                                  timeoutMs);
    DBusMessage* request = dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                        "org.freedesktop.RealtimeKit1", "MakeThreadRealtime");
    dbus_uint64_t threadId = static_cast<dbus_uint64_t>(thread);
    dbus_uint32_t priority = static_cast<dbus_uint32_t>(sched_get_priority_min(SCHED_RR));
    if (request != nullptr &&
        !dbus_message_append_args(request, DBUS_TYPE_UINT64, &threadId, DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID)) {
        dbus_message_unref(request);
        request = nullptr;
    }
    DBusPendingCall* answer = Call(opened, request, timeoutMs);

    bool answered = false;
    bool granted = false;
    if (hello != nullptr && answer != nullptr) {
        while (!dbus_pending_call_get_completed(answer)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !dbus_connection_read_write_dispatch(opened, static_cast<int>(left.count())))
                break;
        }
        if (DBusMessage* reply = dbus_pending_call_get_completed(answer) ? dbus_pending_call_steal_reply(answer) : nullptr) {
            answered = !dbus_message_is_error(reply, DBUS_ERROR_SERVICE_UNKNOWN); // the bus's: no RealtimeKit
            granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
            dbus_message_unref(reply);
        }
    }
    for (DBusPendingCall* pending : {hello, answer}) {
        if (pending != nullptr) {
            dbus_pending_call_cancel(pending);
            dbus_pending_call_unref(pending);
        }
    }
    if (!answered)
        return Answer::None;
    return granted && (sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK) == SCHED_RR ? Answer::Granted : Answer::NotGranted;
}

// False once `thread` (of this process) has ended.
bool ThreadIsThere(pid_t thread)
{
    return syscall(SYS_tgkill, getpid(), thread, 0) == 0 || errno != ESRCH;
}

// Each thread needs its own grant, but a bus without RealtimeKit or one that does not answer stays
// so for the process: later threads start at once instead of asking again. A refusal holds for
// kRealtimeKitRefusalLasts (it may be one of RealtimeKit's limits, which pass). A thread that
// ended before RealtimeKit acted on it (Auto Send stopped at once) is refused whatever the policy,
// which says nothing of the next thread: then later threads still ask. One exchange at a time, so
// a thread that asks while another's exchange runs learns its outcome.
bool AskRealtimeKit(pid_t thread)
{
    static std::mutex oneAtATime;
    static bool noRealtimeKit = false;
    static std::chrono::steady_clock::time_point refusedUntil{};
    const std::lock_guard lock(oneAtATime);
    if (noRealtimeKit || std::chrono::steady_clock::now() < refusedUntil)
        return false;
    const Answer answer = AskRealtimeKitOnce(thread);
    if (answer == Answer::None)
        noRealtimeKit = true;
    else if (answer == Answer::NotGranted && ThreadIsThere(thread))
        refusedUntil = std::chrono::steady_clock::now() + kRealtimeKitRefusalLasts;
    return answer == Answer::Granted;
}

// The exchange on a short-lived thread of its own, for `thread`, which goes on meanwhile.
void AskRealtimeKitMeanwhile(pid_t thread)
{
    try {
        std::thread([thread] { AskRealtimeKit(thread); }).detach();
    } catch (const std::system_error&) {
        // No thread for it: the caller keeps the shortest slice.
    }
}

#else

// Built without libdbus: there is no RealtimeKit to ask.
bool AskRealtimeKit(pid_t) { return false; }
void AskRealtimeKitMeanwhile(pid_t) {}

#endif

// The kernel's struct sched_attr, whose header clashes with the C library's sched.h.
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtimeNs;
    std::uint64_t deadlineNs;
    std::uint64_t periodNs;
};

constexpr std::uint64_t kShortestSliceNs = 100'000;

bool AskForShortSlice()
{
    // The attributes replace the nice level too: the thread's own is kept.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (errno != 0)
        return false;
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = nice;
    attributes.runtimeNs = kShortestSliceNs;
    return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}

} // namespace

WakeOnTime AskToWakeOnTime()
{
    if (EnterRealTimeRoundRobin())
        return WakeOnTime::RealTime;
    if (AskRealtimeKit(gettid()))
        return WakeOnTime::RealtimeKit;
    return AskForShortSlice() ? WakeOnTime::ShortSlice : WakeOnTime::Normal;
}

void AskToWakeOnTimeWithoutWaiting()
{
    if (EnterRealTimeRoundRobin())
        return;
    // Held until RealtimeKit's class replaces it, or for good.
    AskForShortSlice();
    AskRealtimeKitMeanwhile(gettid());
}

const char* Describe(WakeOnTime wakeOnTime)
{
    switch (wakeOnTime) {
    case WakeOnTime::RealTime: return "real-time class";
    case WakeOnTime::RealtimeKit: return "real-time class from RealtimeKit";
    case WakeOnTime::ShortSlice: return "shortest slice";
    case WakeOnTime::Normal: break;
    }
    return "normal";
}

} // namespace platform
