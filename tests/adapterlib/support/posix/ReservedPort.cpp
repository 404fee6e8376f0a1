/*
 * Binds a loopback socket to port 0, reads back the port the kernel chose and keeps the socket
 * open until destruction, since closing it gives up the reservation.
 */
#include "tests/adapterlib/support/posix/ReservedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ReservedPort::ReservedPort()
{
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // SO_REUSEADDR has to be set before bind. Any failure leaves number_ at 0.
    if (socket_ < 0 || setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    number_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort()
{
    if (socket_ >= 0)
        close(socket_);
}
