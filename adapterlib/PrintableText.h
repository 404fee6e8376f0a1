// Text from outside the library (an environment variable's value) made safe to quote inside a
// one-line message: a terminal shows it as it is, with no line break and no escape sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first `limit` bytes of `text`, each one that is not printable ASCII written as \n, \r, \t
// or \xHH, a backslash as \\ and a double quote as \"; "..." follows when the text was longer.
std::string printableText(std::string_view text, std::size_t limit = 80);
