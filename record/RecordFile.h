// The file a traffic record goes to, as the operating system has it: opening it (or standard
// output), writing whole lines, and stopping a write that a reader who does not read holds up.
// What differs per OS is in RecordFile_posix.cpp and RecordFile_win32.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace record {

class RecordFile {
public:
    struct Written {
        uint64_t lines = 0; // whole lines now in the file
        int error = 0;      // 0, or the errno that stopped the write
    };

    // "-" is standard output, which must be open for writing. Otherwise opens the file, or
    // creates it, and leaves what an existing one holds until Empty; a FIFO must have a reader
    // already (no waiting for one). A regular file is the record's alone while it is open: one that
    // another record has open, in this process or another, is refused (an advisory lock on Linux,
    // a share mode on Windows). nullptr and a one-line `error` when it cannot be written.
    static std::unique_ptr<RecordFile> Open(const std::string& path, std::string& error);
    ~RecordFile(); // closes a file it opened

    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // The path in double quotes, escaped as every echoed value is, or "standard output": for messages.
    const std::string& Name() const { return m_name; }
    // The most bytes of whole lines to hand to one Write: what a pipe takes all at once or not at
    // all, so a reader never gets half a line, and more for a regular file.
    std::size_t ChunkBytes() const { return m_chunkBytes; }

    // Writes `lines` (whole lines, each ending in '\n'). On a failure the file keeps only whole
    // lines where it can be cut back (a regular file); the count says how many of `lines` got
    // there. Returns early with EINTR once `stop` is set and InterruptWrite was called.
    Written Write(std::string_view lines, const std::atomic<bool>& stop);
    // Drops what a regular file held before the record (nothing else is emptied): call before the
    // first Write. 0, or the errno.
    int Empty();
    // 0, or the errno of closing a file this object opened.
    int Close();

private:
    RecordFile(int fd, bool ownsFd, std::string name);
    static std::string Describe(const std::string& path); // what Name() gives


    // The operating system's part of Write and Close (RecordFile_<os>.cpp). WriteSome is write(2):
    // the bytes written, or -1 with errno set. CutBack drops the file's last `bytes` and goes on
    // writing at its new end. Truncate empties the file, 0 or the errno. CloseDescriptor gives 0 or
    // the errno.
    std::ptrdiff_t WriteSome(const char* data, std::size_t size);
    void CutBack(std::size_t bytes);
    int Truncate();
    int CloseDescriptor();

    int m_fd;
    bool m_ownsFd;
    bool m_regular = false;
    std::size_t m_chunkBytes = 0;
    std::string m_name;
};

// Starts the record's writer thread. It takes no signal (those are for the threads that handle
// them) except the one InterruptWrite sends.
std::thread StartWriterThread(std::function<void()> run);
// Makes a write that `writer` is blocked in return (EINTR). A write may be just starting as this
// arrives: call it again until the writer is done.
void InterruptWrite(std::thread& writer);

} // namespace record
