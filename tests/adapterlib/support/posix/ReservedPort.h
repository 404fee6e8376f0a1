// A loopback port that no other program is given while this object lives, for a peer that picks no
// port of its own: Qt's virtualcan plugin hosts its bus on the port it is told. The socket is bound
// with SO_REUSEADDR and never listens, so the kernel hands the port to no one else (neither to a
// bind to port 0 nor as a connection's own port), yet a listener that also sets SO_REUSEADDR, as
// QTcpServer does on Linux, can take it. Test runs side by side on one machine never share a bus.
#pragma once

#include <cstdint>

class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // 0 when no port could be reserved.
    std::uint16_t number() const { return number_; }

private:
    int socket_ = -1;
    std::uint16_t number_ = 0;
};
