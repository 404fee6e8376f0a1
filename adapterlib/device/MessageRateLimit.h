// Bounds how many lines a chatty source may print: a plugin that warns on every call of a busy
// loop would otherwise fill a terminal or a log without end. At most `burst` lines pass in each
// interval; the first line that passes after some were held back says how many. Qt-free, so it
// is tested without Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

class MessageRateLimit {
public:
    using Clock = std::chrono::steady_clock;

    MessageRateLimit(unsigned burst, Clock::duration interval) : burst_(burst), interval_(interval) {}

    struct Verdict {
        bool print = false;
        std::uint64_t leftOut = 0;  // lines held back since the last one printed, to say first
    };

    // Whether a line offered at `now` is printed; callable from any thread.
    Verdict offer(Clock::time_point now);

private:
    std::mutex mutex_;
    const unsigned burst_;
    const Clock::duration interval_;
    std::optional<Clock::time_point> windowStart_;
    unsigned passedInWindow_ = 0;
    std::uint64_t leftOut_ = 0;
};
