#include "record/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace record {

namespace {

constexpr std::size_t kRegularFileChunk = 64 * 1024;

// Sent to the writer thread to end a blocked write. Its handler does nothing and is installed
// without SA_RESTART, so the write returns EINTR instead of going on.
int InterruptSignal()
{
    static const int signal = [] {
        const int number = SIGRTMIN;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
        return number;
    }();
    return signal;
}

} // namespace

RecordFile::RecordFile(int fd, bool ownsFd, std::string name) : m_fd(fd), m_ownsFd(ownsFd), m_name(std::move(name))
{
    struct stat status {};
    m_regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    m_chunkBytes = m_regular ? kRegularFileChunk : PIPE_BUF;
}

std::unique_ptr<RecordFile> RecordFile::Open(const std::string& path, std::string& error)
{
    const std::string name = Describe(path);
    const auto refuse = [&](const std::string& why) {
        error = "cannot write the traffic record to " + name + ": " + why;
        return nullptr;
    };
    // A reader that goes away (`--record - | head`) is a write error to report, not a signal that
    // ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    InterruptSignal();
    if (path == "-") {
        // Checked before anything else opens a file: a closed descriptor 1 would be taken by the
        // next file or socket opened (the X connection), and the record would go there.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0)
            return refuse("it is closed");
        if ((flags & O_ACCMODE) == O_RDONLY)
            return refuse("it is open for reading only");
        return std::unique_ptr<RecordFile>(new RecordFile(STDOUT_FILENO, false, name));
    }
    // O_NONBLOCK: a FIFO with no reader is refused (ENXIO) instead of waiting for one. No O_TRUNC:
    // an earlier record stays until the program is sure to run (Empty).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return refuse(errno == ENXIO ? "it is a FIFO that no process reads" : std::strerror(errno));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Two records in one file would write over each other's lines. Only regular files: any number
    // of programs may write to /dev/null or a terminal. A file system without locks goes unlocked.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK) {
        ::close(fd);
        return refuse("another instance of this program is recording to it");
    }
    // Started without descriptor 0, 1 or 2, the file would get its number and the output meant for it.
    if (fd <= STDERR_FILENO) {
        const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int failure = errno;
        ::close(fd);
        if (above < 0)
            return refuse(std::strerror(failure));
        fd = above;
    }
    return std::unique_ptr<RecordFile>(new RecordFile(fd, true, name));
}

std::ptrdiff_t RecordFile::WriteSome(const char* data, std::size_t size)
{
    return ::write(m_fd, data, size);
}

void RecordFile::CutBack(std::size_t bytes)
{
    const off_t end = lseek(m_fd, 0, SEEK_CUR);
    const off_t cut = end - static_cast<off_t>(bytes);
    if (end >= 0 && ftruncate(m_fd, cut) == 0)
        lseek(m_fd, cut, SEEK_SET);
}

int RecordFile::Truncate()
{
    return ftruncate(m_fd, 0) == 0 && lseek(m_fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int RecordFile::CloseDescriptor()
{
    return ::close(m_fd) == 0 ? 0 : errno;
}

std::thread StartWriterThread(std::function<void()> run)
{
    const int interrupt = InterruptSignal();
    // Created with every signal blocked, so none reaches it before it unblocks the one it takes.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread writer([run = std::move(run), interrupt] {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, interrupt);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        run();
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return writer;
}

void InterruptWrite(std::thread& writer)
{
    pthread_kill(writer.native_handle(), InterruptSignal());
}

} // namespace record
