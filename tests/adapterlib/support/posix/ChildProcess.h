// Test helper: a program run as a peer, with its stdin and stdout on pipes (stderr stays the
// test's). Killed by its pid, and reaped, when still running at destruction.
#pragma once

#include "tests/adapterlib/support/posix/LineReader.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // `environment` entries ("NAME=value") are added to the test's own environment.
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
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
