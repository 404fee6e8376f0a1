// The receive buffer of a raw CAN socket: the kernel queues frames there while the reader thread
// waits for a CPU, and drops (and counts) what does not fit. It books twice the size asked, some
// 770 bytes a frame. An ordinary account gets at most net.core.rmem_max (212,992 bytes by
// default: some 550 frames, 26 ms of the fullest 1 Mbit/s bus); with CAP_NET_ADMIN any size.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace ReceiveBuffer {

// Some 11,000 frames: half a second of the fullest 1 Mbit/s bus (21,277 frames/s) while the
// reader is held up.
inline constexpr int kWantedBytes = 4 * 1024 * 1024;

// Asks for `bytes`: beyond rmem_max when the thread has CAP_NET_ADMIN (SO_RCVBUFFORCE), else up
// to it (SO_RCVBUF). Returns the bytes granted in the units asked (the kernel books twice that
// for its overhead), 0 when the socket cannot say.
int request(int socket, int bytes);

} // namespace ReceiveBuffer

// The one line said when the kernel grants less than asked: said by the first socket that gets
// less, then never again, so that every Open of an ordinary account does not repeat it.
class CappedBufferNotice {
public:
    std::optional<std::string> take(int asked, int granted);

private:
    std::atomic<bool> said_{false};
};
