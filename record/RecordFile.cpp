#include "record/RecordFile.h"

#include "adapter/PrintableText.h"

#include <algorithm>
#include <cerrno>

namespace record {

namespace {
// Long enough for every path the systems open (4096 bytes on Linux), whole; an argument longer
// than any path is cut.
constexpr std::size_t kPathShown = 4096;
} // namespace

std::string RecordFile::Describe(const std::string& path)
{
    if (path == "-")
        return "standard output";
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + string for an overlapping copy.
    std::string quoted = "\"";
    return quoted.append(printableText(path, kPathShown)).append("\"");
}

RecordFile::~RecordFile()
{
    Close();
}

RecordFile::Written RecordFile::Write(std::string_view lines, const std::atomic<bool>& stop)
{
    std::size_t done = 0;
    int failure = 0;
    while (done < lines.size()) {
        if (stop.load()) {
            failure = EINTR;
            break;
        }
        const std::ptrdiff_t n = WriteSome(lines.data() + done, lines.size() - done);
        if (n < 0) {
            if (stop.load()) { // an interrupted or cancelled write
                failure = EINTR;
                break;
            }
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const std::string_view written = lines.substr(0, done);
    const std::size_t lastNewline = written.rfind('\n');
    const std::size_t wholeEnd = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
    // A disk that filled up took part of a line: take it back, the file ends on a whole line.
    if (wholeEnd < done && m_regular)
        CutBack(done - wholeEnd);
    return Written{static_cast<uint64_t>(std::count(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(wholeEnd), '\n')),
                   failure};
}

int RecordFile::Empty()
{
    return m_regular ? Truncate() : 0;
}

int RecordFile::Close()
{
    if (!m_ownsFd || m_fd < 0)
        return 0;
    const int result = CloseDescriptor();
    m_fd = -1;
    return result;
}

} // namespace record
