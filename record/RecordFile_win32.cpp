#include "record/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <pthread.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace record {

namespace {

// Whole lines a pipe takes at once; a regular file takes more.
constexpr std::size_t kPipeChunk = 4096;
constexpr std::size_t kRegularFileChunk = 64 * 1024;

} // namespace

RecordFile::RecordFile(int fd, bool ownsFd, std::string name) : m_fd(fd), m_ownsFd(ownsFd), m_name(std::move(name))
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    m_regular = GetFileType(handle) == FILE_TYPE_DISK;
    m_chunkBytes = m_regular ? kRegularFileChunk : kPipeChunk;
}

std::unique_ptr<RecordFile> RecordFile::Open(const std::string& path, std::string& error)
{
    const std::string name = Describe(path);
    const auto refuse = [&](const std::string& why) {
        error = "cannot write the traffic record to " + name + ": " + why;
        return nullptr;
    };
    if (path == "-") {
        // A program started from Explorer has no standard output at all.
        if (_get_osfhandle(1) == -1 || _get_osfhandle(1) == -2)
            return refuse("it is closed");
        _setmode(1, _O_BINARY); // lines end in "\n" as on Linux
        return std::unique_ptr<RecordFile>(new RecordFile(1, false, name));
    }
    // No _O_TRUNC: an earlier record stays until the program is sure to run (Empty). Others may
    // read the file meanwhile but not write it, so two records never write over each other's lines.
    int fd = -1;
    if (_sopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0) {
        if (_doserrno == ERROR_SHARING_VIOLATION)
            return refuse("another program has it open, such as another instance of this one recording to it");
        return refuse(std::strerror(errno));
    }
    return std::unique_ptr<RecordFile>(new RecordFile(fd, true, name));
}

std::ptrdiff_t RecordFile::WriteSome(const char* data, std::size_t size)
{
    return _write(m_fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

void RecordFile::CutBack(std::size_t bytes)
{
    const long long end = _lseeki64(m_fd, 0, SEEK_CUR);
    const long long cut = end - static_cast<long long>(bytes);
    if (end >= 0 && _chsize_s(m_fd, cut) == 0)
        _lseeki64(m_fd, cut, SEEK_SET);
}

int RecordFile::Truncate()
{
    if (const errno_t failure = _chsize_s(m_fd, 0); failure != 0)
        return failure;
    return _lseeki64(m_fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int RecordFile::CloseDescriptor()
{
    return _close(m_fd) == 0 ? 0 : errno;
}

std::thread StartWriterThread(std::function<void()> run)
{
    return std::thread(std::move(run));
}

// A write blocked on a pipe no one reads ends with an error once its I/O is cancelled.
void InterruptWrite(std::thread& writer)
{
    CancelSynchronousIo(pthread_gethandle(writer.native_handle()));
}

} // namespace record
