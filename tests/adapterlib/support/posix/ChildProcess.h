// Test helper: a program run as a peer, with its stdin on a pipe and its stdout on a pipe or a
// terminal (stderr stays the test's). Killed by its pid, and reaped, when still running at
// destruction.
#pragma once

#include "tests/adapterlib/support/posix/LineReader.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // On a terminal, a program that buffers what it prints into a pipe writes each line at once.
    enum class Output { Pipe, Terminal };

    // The program is found on PATH when its name has no slash. `environment` entries
    // ("NAME=value") are added to the test's own environment.
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                 Output output = Output::Pipe);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool writeLine(const std::string& line);
    void closeInput();
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // The exit status once the program ended within the timeout (-signal when killed by one).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // The directory of the test program, where the build puts the library's programs too.
    static std::string buildDirectory();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    LineReader reader_;
};
