// The one way the library writes a line on stderr ("QDM2600_BEX_CAN: <line>"). A caller in a loop
// (threads connecting to a channel that cannot open, sends on an interface that is down) would
// otherwise fill a terminal or a log: each distinct line passes at most kBurst times in each
// kInterval, and the first that passes after some were held back says how many were.
#pragma once

#include <chrono>
#include <string_view>

namespace LibraryLines {

inline constexpr unsigned kBurst = 20;
inline constexpr std::chrono::seconds kInterval{10};

// Callable from any thread; `line` is already printable text without a line break.
void say(std::string_view line);

} // namespace LibraryLines
