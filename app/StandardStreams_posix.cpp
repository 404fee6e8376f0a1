#include "app/StandardStreams.h"

#include <cstdio>

bool WriteStandardOutput(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void WriteStandardError(const std::string& text) { std::fputs(text.c_str(), stderr); }
