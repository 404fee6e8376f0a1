// The kind of a network interface as rtnetlink reports it (IFLA_INFO_KIND): "can" for CAN
// controllers driven by can-dev (they have a bit rate), "vcan", "vxcan", ...; empty when the
// interface reports none, nullopt when it does not exist or netlink cannot be asked. Asked over a
// netlink socket of our own because libsocketcan prints to stderr when an interface is not "can".
#pragma once

#include <optional>
#include <string>

std::optional<std::string> LinkKind(unsigned interfaceIndex);
