// Requests about one network interface to the kernel's routing netlink (NETLINK_ROUTE), over a
// socket of our own per request: the interface's kind, and what `ip link set` does for a CAN
// controller (down/up, bit rate, control mode). Changing a link needs CAP_NET_ADMIN; the kernel
// answers each change with an acknowledgement carrying 0 or an errno, which the calls return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Rtnetlink {

// IFLA_INFO_KIND: "can" for CAN controllers driven by can-dev (they have a bit rate), "vcan",
// "vxcan", ...; empty when the interface reports none, nullopt when it does not exist or netlink
// cannot be asked.
std::optional<std::string> linkKind(unsigned interfaceIndex);

// 0 when the kernel acknowledged the change, else the errno it answered (or that the socket gave).
int setUp(unsigned interfaceIndex, bool up);
// The bit rate alone; the driver computes the timing. The interface must be down.
int setCanBitRate(unsigned interfaceIndex, std::uint32_t bitsPerSecond);
// Sets the control-mode bits in `mask` to their values in `flags`. The interface must be down.
int setCanControlMode(unsigned interfaceIndex, std::uint32_t mask, std::uint32_t flags);

} // namespace Rtnetlink
