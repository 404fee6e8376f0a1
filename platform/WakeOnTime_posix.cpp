#include "platform/WakeOnTime.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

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

// RealtimeKit grants only to a process whose real-time threads cannot run away: one that would
// run 200 ms without sleeping is stopped by the kernel.
constexpr rlim_t kRealtimeKitCpuLimitUs = 200'000;
// A desktop answers at once; a bus that takes longer is not one to wait for at a thread's start.
constexpr int kRealtimeKitAnswerMs = 1000;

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

// Asks RealtimeKit on the system bus for the calling thread's real-time round-robin class at its
// lowest priority. A private connection, closed again: nothing of it stays in the process.
bool AskRealtimeKit()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool granted = false;
    if (DBusMessage* call = dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                         "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
        dbus_uint64_t thread = static_cast<dbus_uint64_t>(gettid());
        dbus_uint32_t priority = static_cast<dbus_uint32_t>(sched_get_priority_min(SCHED_RR));
        if (dbus_message_append_args(call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID)) {
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kRealtimeKitAnswerMs, &error);
            granted = reply != nullptr && !dbus_error_is_set(&error);
            if (reply != nullptr)
                dbus_message_unref(reply);
        }
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted && (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_RR;
}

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
    if (LimitRealTimeCpu() && AskRealtimeKit())
        return WakeOnTime::RealtimeKit;
    return AskForShortSlice() ? WakeOnTime::ShortSlice : WakeOnTime::Normal;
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
