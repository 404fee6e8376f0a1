// Test helper: reads newline-ended lines from a pipe or socket with a deadline.
#pragma once

#include <chrono>
#include <optional>
#include <string>

class LineReader {
public:
    // The next line without its newline; nullopt at the deadline or when the other end closed.
    std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout);
    void clear() { buffered_.clear(); }

private:
    std::string buffered_;
};
