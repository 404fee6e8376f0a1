#include "adapterlib/device/LibraryLines.h"

#include "adapterlib/device/MessageRateLimit.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

// Lines seen lately, each with its own limit. Bounded: a stream of ever new lines starts afresh
// rather than growing the table.
class LineLimits {
public:
    MessageRateLimit::Verdict offer(std::string_view line)
    {
        const auto now = MessageRateLimit::Clock::now();
        std::lock_guard lock(mutex_);
        if (limits_.size() >= kMaxLines && limits_.find(line) == limits_.end())
            limits_.clear();
        auto [entry, added] = limits_.try_emplace(std::string(line), LibraryLines::kBurst, LibraryLines::kInterval);
        return entry->second.offer(now);
    }

private:
    static constexpr std::size_t kMaxLines = 256;
    std::mutex mutex_;
    std::map<std::string, MessageRateLimit, std::less<>> limits_;
};

LineLimits& lineLimits()
{
    static auto* limits = new LineLimits;  // never destroyed: a thread may still refuse during exit
    return *limits;
}

} // namespace

void LibraryLines::say(std::string_view line)
{
    const auto verdict = lineLimits().offer(line);
    if (!verdict.print)
        return;
    const std::string text(line);
    if (verdict.leftOut > 0)
        std::fprintf(stderr, "QDM2600_BEX_CAN: %llu more of the next line left out\nQDM2600_BEX_CAN: %s\n",
                     static_cast<unsigned long long>(verdict.leftOut), text.c_str());
    else
        std::fprintf(stderr, "QDM2600_BEX_CAN: %s\n", text.c_str());
}
