/*
 * Plays the device end of a pty: a server thread collects bytes from the master into commands
 * ending in CR, records each one and writes back the scripted answer. Test threads change the
 * script, write lines of their own and wait for commands through the same object, so mutex_ guards
 * the state both sides touch. Frames sent on an open channel are gathered during a read and handed
 * to the linked emulator only after that mutex is released.
 */
#include "tests/adapterlib/support/posix/SlcanEmulator.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Without raw mode the terminal layer would change the traffic: CR in an answer could become a
// newline, input could wait for a whole line, and echo could send answers back to the master as if
// they were commands.
void makeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
}

bool isSend(const std::string& command)
{
    return !command.empty() && (command[0] == 't' || command[0] == 'T' || command[0] == 'r' || command[0] == 'R');
}

} // namespace

SlcanEmulator::SlcanEmulator()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pty");
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("no pty name");
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        throw std::runtime_error("cannot open " + slavePath_);
    makeRaw(slave_);
    // Started last, because serve() uses the descriptors at once.
    server_ = std::thread([this] { serve(); });
}

SlcanEmulator::~SlcanEmulator()
{
    {
        // The lock must be released before join, as serve() takes it to see stopping_. The
        // descriptors are closed after join, when the thread no longer polls them.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    server_.join();
    closePort();
}

void SlcanEmulator::setScript(const Script& script)
{
    std::lock_guard lock(mutex_);
    script_ = script;
}

void SlcanEmulator::linkTo(SlcanEmulator& other)
{
    std::lock_guard lock(mutex_);
    linked_ = &other;
}

void SlcanEmulator::receiveFromBus(const std::string& lines)
{
    // Runs on the linked emulator's server thread. A closed channel drops the frames, as they are
    // not queued for a later open.
    std::lock_guard lock(mutex_);
    if (open_)
        writeNow(lines);
}

void SlcanEmulator::put(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    writeNow(bytes);
}

bool SlcanEmulator::offer(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    // A zero timeout only looks for room. The lock is kept through the write, so no other writer
    // here can use up that room in between.
    pollfd room{master_, POLLOUT, 0};
    if (closed_ || ::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0)
        return false;
    writeNow(bytes);
    return true;
}

void SlcanEmulator::writeNow(const std::string& bytes)
{
    // One write may take only part of the bytes, so the loop goes on from done; an interrupted or
    // momentarily full write is tried again.
    std::size_t done = 0;
    while (!closed_ && done < bytes.size()) {
        const ssize_t count = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

std::vector<std::string> SlcanEmulator::takeCommands()
{
    std::lock_guard lock(mutex_);
    return std::exchange(commands_, {});
}

bool SlcanEmulator::awaitCommand(const std::string& command, std::chrono::milliseconds patience)
{
    std::unique_lock lock(mutex_);
    // The list is searched before the first wait, so a command heard earlier counts too. The match
    // is exact and leaves the command in the list.
    return heard_.wait_for(lock, patience, [&] {
        for (const std::string& heard : commands_)
            if (heard == command)
                return true;
        return false;
    });
}

void SlcanEmulator::releaseSendAcks()
{
    std::lock_guard lock(mutex_);
    // Both steps share one lock, so held answers go out before the answer to any later send.
    script_.holdSendAcks = false;
    writeNow(std::exchange(heldAcks_, {}));
}

bool SlcanEmulator::awaitRead(std::chrono::milliseconds patience) const
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        int waiting = 0;
        {
            std::lock_guard lock(mutex_);
            // FIONREAD on the slave counts bytes written by the master that the library has not
            // yet read. Holding the lock keeps closePort() from closing the descriptor during the
            // call.
            if (closed_ || ::ioctl(slave_, FIONREAD, &waiting) != 0)
                return false;
        }
        if (waiting == 0)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

bool SlcanEmulator::channelOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

char SlcanEmulator::rateDigit() const
{
    std::lock_guard lock(mutex_);
    return rate_;
}

void SlcanEmulator::closePort()
{
    std::lock_guard lock(mutex_);
    // The destructor calls this again after a test has done so; a second close could hit a
    // descriptor number reused elsewhere.
    if (closed_)
        return;
    closed_ = true;
    ::close(master_);
    ::close(slave_);
}

void SlcanEmulator::serve()
{
    char buffer[512];
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || closed_)
                return;
        }
        pollfd ready{master_, POLLIN, 0};
        // The short timeout lets the loop look at stopping_ and closed_ again even when the line
        // is quiet.
        if (::poll(&ready, 1, 5) <= 0 || (ready.revents & POLLIN) == 0)
            continue;
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0)
            continue;
        std::string forward;
        SlcanEmulator* linked = nullptr;
        {
            std::lock_guard lock(mutex_);
            for (ssize_t i = 0; i < count; ++i) {
                // Reads need not match commands: "S" and then "5\rO\r" give "S5" and "O", with
                // partial_ keeping the "S" between reads.
                if (buffer[i] != '\r') {
                    partial_ += buffer[i];
                    continue;
                }
                answer(partial_, forward);
                partial_.clear();
            }
            linked = linked_;
        }
        if (linked != nullptr && !forward.empty())
            linked->receiveFromBus(forward);  // outside our lock: the other may be forwarding to us
    }
}

// Needs mutex_.
void SlcanEmulator::answer(const std::string& command, std::string& forward)
{
    // Recorded before the script is consulted, so awaitCommand() also sees commands that are
    // refused or left unanswered.
    commands_.push_back(command);
    heard_.notify_all();
    if (script_.silent)
        return;
    const char first = command.empty() ? '\0' : command[0];
    // A refused command skips every branch below, so a refused "O" leaves the channel closed.
    bool ok = !script_.refused.contains(command);
    std::string reply;
    if (!ok) {
    } else if (isSend(command)) {
        if (!open_) {
            ok = false;
        } else {
            // The frame is forwarded whatever sendAck holds, even BEL or nothing. Its CR is put
            // back because the other side receives it as a line.
            forward += command + "\r";
            const std::string bytes = script_.sendAck + script_.afterSendAck;
            if (script_.holdSendAcks)
                heldAcks_ += bytes;
            else
                writeNow(bytes);
            return;
        }
    } else if (command == "C") {
        // Judged before open_ is cleared; the channel ends up closed either way.
        ok = open_ || !script_.bellToCloseWhenClosed;
        open_ = false;
    } else if (command == "O") {
        ok = !open_;
        open_ = true;
    } else if (first == 'S' && command.size() == 2 && command[1] >= '0' && command[1] <= '8') {
        ok = !open_;
        if (ok)
            rate_ = command[1];
    } else if (command == "X1" || command == "X0") {
        ok = script_.knowsAutoPoll && !open_;
    } else if (command == "V") {
        reply = script_.versionReply;
    } else if (command == "F") {
        ok = !script_.statusReply.empty();
        reply = script_.statusReply;
    } else {
        ok = false;
    }
    // An empty reply gives a bare CR, "V" gives "V1023\r" by default, and an error is a lone BEL
    // without CR.
    writeNow(ok ? reply + "\r" : "\a");
}
