// The whole process's CPU time, the calling thread's, and peak memory, for the benchmarks' figures.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <time.h>
#endif

#ifdef _WIN32
// The CPU time of kernel and user mode that GetProcessTimes and GetThreadTimes give.
inline double CpuSecondsOf(BOOL(WINAPI* times)(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME, LPFILETIME), HANDLE of)
{
    // A failed query gives 0 seconds rather than an error, as PeakRssKb gives 0 kB.
    FILETIME created, exited, kernel, user;
    if (!times(of, &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& time) {
        // FILETIME counts units of 100 ns in two 32-bit halves, so 1e7 of them make a second: a
        // high half of 0 and a low half of 25000000 give 2.5.
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

inline double CpuSeconds() { return CpuSecondsOf(GetProcessTimes, GetCurrentProcess()); }
// GetCurrentThread gives a pseudo handle that means whichever thread uses it, so nothing has to be
// closed.
inline double ThisThreadCpuSeconds() { return CpuSecondsOf(GetThreadTimes, GetCurrentThread()); }

inline long PeakRssKb()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? static_cast<long>(counters.PeakWorkingSetSize / 1024)
               : 0;
}
#else
inline double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart, so no carry is needed: 1 s 600000 us and 0 s
    // 700000 us give 1 + 1.3 = 2.3.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double ThisThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in kilobytes already, unlike the bytes divided in the Windows branch.
    return usage.ru_maxrss;
}
#endif
