// Reading the window's fields into record values.
#pragma once

#include <cstdint>

namespace platform {
class DialogItems;
}

// ParseHexField of the field's text, cut to `capacity` - 1 bytes as a fixed buffer would.
uint32_t ReadHexField(const platform::DialogItems& dialog, int id, int capacity);

// A combo's selection index stored in a 16-bit record field as is: no selection (-1) is 0xFFFF.
uint16_t ReadSelectionIndex(const platform::DialogItems& dialog, int id);
