// Text from outside (an environment variable's value, a command-line argument) made safe to quote
// inside a one-line message: a terminal shows it as it is, with no line break and no escape
// sequence. Shared by the adapter library's refusals and the utility's command line; free of Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first `limit` bytes of `text`, each one that is not printable ASCII written as \n, \r, \t
// or \xHH, a backslash as \\ and a double quote as \"; "..." follows when the text was longer.
std::string printableText(std::string_view text, std::size_t limit = 80);
