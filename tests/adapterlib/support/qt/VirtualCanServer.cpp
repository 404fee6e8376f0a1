/*
 * Serves one client at a time on a loopback TCP socket, entirely on the calling thread. The
 * constructor listens, so a client can connect before acceptClient() is called; that call then
 * takes the connection and checks its greeting. Later reads and sends use client_, and reader_
 * holds bytes of that connection only.
 */
#include "tests/adapterlib/support/qt/VirtualCanServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without end, so a deadline already passed returns
    // here.
    if (left.count() < 0)
        return false;
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, static_cast<int>(left.count())) > 0;
}

} // namespace

VirtualCanServer::VirtualCanServer()
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0) {
        // listener_ at -1 is how listening() and port() learn of the failure.
        close(listener_);
        listener_ = -1;
    }
}

std::uint16_t VirtualCanServer::port() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // The kernel chose the port at bind, so it is asked for here.
    if (listener_ < 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

VirtualCanServer::~VirtualCanServer()
{
    dropClient();
    if (listener_ >= 0)
        close(listener_);
}

std::optional<std::string> VirtualCanServer::acceptClient(std::chrono::milliseconds timeout)
{
    dropClient();
    if (!waitReadable(listener_, std::chrono::steady_clock::now() + timeout))
        return std::nullopt;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // The greeting gets the full timeout anew, after the wait for the connection. "connect:can0"
    // gives "can0"; any other line gives nullopt.
    const auto hello = readLine(timeout);
    const std::string prefix = "connect:";
    if (!hello || hello->rfind(prefix, 0) != 0)
        return std::nullopt;
    return hello->substr(prefix.size());
}

std::optional<std::string> VirtualCanServer::readLine(std::chrono::milliseconds timeout)
{
    return reader_.readLine(client_, timeout);
}

bool VirtualCanServer::send(const std::string& line)
{
    const std::string data = line + '\n';
    // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
    // that could end the test program. A partial send also counts as false.
    return client_ >= 0 && ::send(client_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

void VirtualCanServer::dropClient()
{
    if (client_ >= 0)
        close(client_);
    client_ = -1;
    // An unfinished line from the old client would otherwise be joined to the next client's
    // greeting.
    reader_.clear();
}
