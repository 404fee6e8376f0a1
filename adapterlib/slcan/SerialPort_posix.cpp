/*
 * Serves the serial port through a non-blocking descriptor, with poll() doing the waiting that
 * read and write calls on it do not. open() hands the descriptor to its owning object before the
 * set-up, so a failure after that closes it simply by returning. Reading keeps bytes, nothing yet
 * and a lost port apart, while writing repeats partial writes until all is out or the deadline
 * stops it.
 */
#include "adapterlib/slcan/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// termios takes speed constants instead of plain numbers, so only the rates in this table can be
// set.
std::optional<speed_t> speedFor(std::uint32_t baud)
{
    static const std::pair<std::uint32_t, speed_t> kSpeeds[] = {
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
        {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
        {1000000, B1000000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
    };
    for (const auto& [rate, speed] : kSpeeds)
        if (rate == baud)
            return speed;
    return std::nullopt;
}

std::string errorText(int error) { return std::strerror(error); }

class PosixSerialPort final : public SerialPort {
public:
    explicit PosixSerialPort(int fd) : fd_(fd) {}
    ~PosixSerialPort() override { ::close(fd_); }

    std::optional<std::size_t> read(char* buffer, std::size_t size, std::string& why) override
    {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(kReadWait.count()));
        // A signal that cuts the wait short counts as no input, not as a lost port.
        if (polled < 0)
            return errno == EINTR ? std::optional<std::size_t>(0) : gone(errno, why);
        if (polled == 0)
            return 0;
        const ssize_t count = ::read(fd_, buffer, size);
        if (count > 0)
            return static_cast<std::size_t>(count);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return 0;
        // Nothing to read though it was readable: a hang-up, unless the input was only emptied
        // meanwhile (Clear receive FIFO flushes it from another thread).
        if (count == 0 && (ready.revents & (POLLHUP | POLLERR)) == 0)
            return 0;
        // An end of file sets no errno, so EIO stands in as the reason for the hang-up.
        return gone(count < 0 ? errno : EIO, why);
    }

    bool write(std::string_view bytes, std::string& why, std::chrono::milliseconds wait) override
    {
        // One deadline covers the whole text, so a partial write does not restart the wait.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(count));
                continue;
            }
            // EAGAIN (output full) and EINTR (a signal) are no failures: both go on to the wait
            // below and then try again.
            if (count < 0 && errno != EAGAIN && errno != EINTR) {
                why = "cannot write: " + errorText(errno);
                return false;
            }
            // Rounded down to whole milliseconds for poll(), so less than 1 ms left already counts
            // as time run out.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                why = "takes no more output";
                return false;
            }
            // The result of poll() is not needed, since the next write attempt shows whether there
            // is room or an error.
            pollfd room{fd_, POLLOUT, 0};
            ::poll(&room, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    void discardInput() override { ::tcflush(fd_, TCIFLUSH); }

private:
    static std::optional<std::size_t> gone(int error, std::string& why)
    {
        why = errorText(error);
        return std::nullopt;
    }

    const int fd_;
};

} // namespace

std::unique_ptr<SerialPort> SerialPort::open(const std::string& name, std::uint32_t baud, std::string& why)
{
    const auto speed = speedFor(baud);
    if (!speed) {
        why = "no such baud rate on Linux: " + std::to_string(baud);
        return nullptr;
    }
    // O_NOCTTY keeps the port from becoming the process's controlling terminal, O_NONBLOCK also
    // keeps the open itself from waiting for a carrier, and O_CLOEXEC closes the descriptor in
    // programs started by exec.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errorText(errno);
        return nullptr;
    }
    auto port = std::make_unique<PosixSerialPort>(fd);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        why = "not a serial port: " + errorText(errno);
        return nullptr;
    }
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem status lines, so a missing carrier is not taken for a hang-up;
    // CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw() sets 8 data bits and no parity but leaves the stop bits and hardware flow
    // control as the port had them.
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0 a read does not wait, and on an empty input it may return 0, which is why
    // read() consults revents before it reports the port gone.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, *speed) != 0 || ::cfsetospeed(&settings, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        why = "cannot be set up: " + errorText(errno);
        return nullptr;
    }
    // Some adapters only talk with DTR and RTS up; ports without the lines refuse, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);
    return port;
}
