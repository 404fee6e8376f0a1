// A CAN error frame, as Linux and Qt SerialBus report it, turned into the adapter's error-code
// register value. The identifier's error class bits and the data bytes follow <linux/can/error.h>
// (Qt's QCanBusFrame::FrameErrors use the same class bits); CAN_ERR_FLAG may be set or not.
#pragma once

#include "adapterlib/device/TransportListener.h"

#include <array>
#include <cstdint>
#include <optional>

// Error classes in the identifier, data[2] protocol-violation types and data[3] locations: the
// kernel's values (checked against its header in the .cpp file).
namespace ErrorFrame {
inline constexpr std::uint32_t kClassMask = 0x1FFFFFFF;
inline constexpr std::uint32_t kClassController = 0x004;  // CAN_ERR_CRTL: status data[1]
inline constexpr std::uint32_t kClassProtocol = 0x008;  // CAN_ERR_PROT: type data[2], location data[3]
inline constexpr std::uint32_t kClassAck = 0x020;       // CAN_ERR_ACK: no acknowledgement on transmission

inline constexpr std::uint8_t kControllerRxOverflow = 0x01;

inline constexpr std::uint8_t kTypeForm = 0x02;
inline constexpr std::uint8_t kTypeStuff = 0x04;
inline constexpr std::uint8_t kTypeBitDominant = 0x08;   // unable to send dominant bit
inline constexpr std::uint8_t kTypeBitRecessive = 0x10;  // unable to send recessive bit

inline constexpr std::uint8_t kLocationCrcSequence = 0x08;
inline constexpr std::uint8_t kLocationCrcDelimiter = 0x18;
inline constexpr std::uint8_t kLocationAckSlot = 0x19;
inline constexpr std::uint8_t kLocationAckDelimiter = 0x1B;
} // namespace ErrorFrame

// The register value for an error frame, or nullopt when it says nothing the register holds
// (controller state, bus-off, arbitration lost, transceiver, ...), so the register keeps its value.
// The first matching row wins:
//
//   class bits in canId      data[2] (type)            data[3] (location)         -> code
//   CAN_ERR_ACK               any                       any                        -> 0x30 ACK
//   CAN_ERR_PROT              has stuff 0x04            any                        -> 0x10 stuff
//   CAN_ERR_PROT              has form 0x02             any                        -> 0x20 form
//   CAN_ERR_PROT              has bit-recessive 0x10    any                        -> 0x40 bit recessive
//   CAN_ERR_PROT              has bit-dominant 0x08     any                        -> 0x50 bit dominant
//   CAN_ERR_PROT              none of those             ACK slot 0x19, delim 0x1B  -> 0x30 ACK
//   CAN_ERR_PROT              none of those             CRC seq 0x08, delim 0x18   -> 0x60 CRC
//   CAN_ERR_PROT              none of those             anything else              -> nullopt
//   no ACK or PROT bit (CRTL, BUSOFF, LOSTARB, TRX, RESTARTED, ...)                -> nullopt
//
// e.g. `cansend vcan0 20000088#0000040000000000` (PROT | BUSERROR, stuff) -> 0x10.
std::optional<std::uint8_t> MapErrorFrame(std::uint32_t canId, const std::array<std::uint8_t, 8>& data);

// Everything an error frame tells the adapter, the same on every transport that hears error
// frames: the register value as above, and a controller's receive overflow (CAN_ERR_CRTL with
// CAN_ERR_CRTL_RX_OVERFLOW) as one lost frame, since the controller does not say how many.
void ReportErrorFrame(TransportListener& listener, std::uint32_t canId, const std::array<std::uint8_t, 8>& data);
