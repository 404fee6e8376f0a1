#include "app/StandardStreams.h"

#include "res/ResourceNames.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace {

// True when `stream` (stdout or stderr) can be written: given by the parent, or the parent's
// console attached to.
bool ConsoleFor(FILE* stream)
{
    if (_get_osfhandle(_fileno(stream)) >= 0)
        return true;
    static const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    return attached && std::freopen("CONOUT$", "w", stream) != nullptr;
}

// To the stream given or the console started from, else to a message box.
bool Show(FILE* stream, const std::string& text)
{
    if (!ConsoleFor(stream))
        return MessageBoxA(nullptr, text.c_str(), kProgramFileName, MB_OK) != 0;
    std::fputs(text.c_str(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

} // namespace

bool WriteStandardOutput(const std::string& text) { return Show(stdout, text); }

void WriteStandardError(const std::string& text) { Show(stderr, text); }
