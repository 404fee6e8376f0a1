// `--hogs N` for the benchmarks: N processes that keep a CPU busy beside the measurement, as a
// build in the background would, started before it and ended (by their process IDs) after it.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class CpuHogs {
public:
    // Takes "--hogs N" out of the arguments, so the rest read as before.
    CpuHogs(int& argc, char** argv)
    {
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--hogs") == 0 && i + 1 < argc)
                m_count = std::max(0, std::atoi(argv[++i]));
            else
                argv[kept++] = argv[i];
        }
        argc = kept;
        argv[argc] = nullptr;
    }
    ~CpuHogs() { Stop(); }
    CpuHogs(const CpuHogs&) = delete;
    CpuHogs& operator=(const CpuHogs&) = delete;

    int Count() const { return m_count; }

    void Start()
    {
        const pid_t parent = getpid();
        for (int i = 0; i < m_count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the benchmark
                if (getppid() != parent)
                    _exit(0);
                for (;;)
                    asm volatile("" ::: "memory"); // a loop the compiler keeps
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
        std::printf("%zu CPU hog process(es) running beside the measurement\n", m_pids.size());
    }

    void Stop()
    {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        m_pids.clear();
    }

private:
    int m_count = 0;
    std::vector<pid_t> m_pids;
};
