/*
 * Cuts the bytes read from a descriptor into lines, keeping what follows a newline in buffered_
 * for the next call.
 */
#include "tests/adapterlib/support/posix/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <array>

std::optional<std::string> LineReader::readLine(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // A negative timeout would make poll wait without limit, so a passed deadline is caught
        // before it.
        if (fd < 0 || left.count() < 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        std::array<char, 512> chunk{};
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        // At end of input an unfinished last line stays in buffered_ and is not returned.
        if (got <= 0)
            return std::nullopt;
        buffered_.append(chunk.data(), static_cast<std::size_t>(got));
    }
}
