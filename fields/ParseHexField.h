// Hexadecimal text typed into the window's fields, turned into a 32-bit number.
#pragma once

#include <cstdint>

// Never fails. Each character weighs 16^(places to its right), computed by 32-bit shifts, so the
// ninth place from the right and beyond weigh 0. A character that is not a hexadecimal digit
// (either case) adds nothing but still holds its place.
//
//   text          -> result
//   "7FF", "7ff"  -> 0x7FF
//   ""            -> 0
//   "0x1A"        -> 0x1A        (the 0 and the x add nothing)
//   "1 2"         -> 0x102       (the blank holds a place)
//   "G"           -> 0
//   "FFFFFFFF"    -> 0xFFFFFFFF
//   "123456789"   -> 0x23456789  (the ninth digit from the right weighs 0)
uint32_t ParseHexField(const char* text);

// Field capacities in bytes, terminator included: a field's text is cut to capacity - 1 bytes
// before parsing.
inline constexpr int kIdFieldCapacity = 64;   // message ID, filter ID, filter mask
inline constexpr int kDataFieldCapacity = 16; // each data byte field
