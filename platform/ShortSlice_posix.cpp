#include "platform/ShortSlice.h"

#include <cerrno>
#include <cstdint>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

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

} // namespace

void AskForShortSlice()
{
    // The attributes replace the nice level too: the thread's own is kept.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (errno != 0)
        return;
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = nice;
    attributes.runtimeNs = kShortestSliceNs;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace platform
