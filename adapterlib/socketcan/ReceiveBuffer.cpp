/*
 * Sizes a socket's receive buffer and words a single notice when the kernel grants less.
 */
#include "adapterlib/socketcan/ReceiveBuffer.h"

#include <sys/socket.h>

int ReceiveBuffer::request(int socket, int bytes)
{
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int booked = 0;
    socklen_t size = sizeof booked;
    if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &booked, &size) != 0)
        return 0;
    // Halved to compare with the size asked: 425,984 booked means 212,992 granted.
    return booked / 2;
}

std::optional<std::string> CappedBufferNotice::take(int asked, int granted)
{
    // The exchange runs only after a shortfall, so a full grant does not use up the notice, and of
    // several threads one gets it.
    if (granted >= asked || said_.exchange(true))
        return std::nullopt;
    const std::string wanted = std::to_string(asked);
    return "the socket receive buffer is " + std::to_string(granted) + " bytes, not " + wanted
        + " (net.core.rmem_max caps it); a reader held up longer than it holds loses frames, counted as overruns;"
          " for the full buffer: sysctl -w net.core.rmem_max=" + wanted;
}
