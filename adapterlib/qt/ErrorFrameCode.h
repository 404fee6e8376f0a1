// The error-code register's value for an error frame of the Linux kernel's layout, which Qt's
// QCanBusFrame::ErrorFrame keeps: the error class bits in the identifier, the details in the
// eight payload bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

// nullopt for error frames that are no bus error of the controller's (bus off, restarts, ...).
std::optional<std::uint8_t> errorCodeForErrorFrame(std::uint32_t errorClass, const std::array<std::uint8_t, 8>& data);
