/*
 * Reads dialog fields as numbers: hexadecimal text goes through ParseHexField, a combo's selection
 * through a 16-bit cast.
 */
#include "fields/FieldReads.h"

#include "fields/ParseHexField.h"
#include "platform/DialogItems.h"

uint32_t ReadHexField(const platform::DialogItems& dialog, int id, int capacity)
{
    return ParseHexField(dialog.ItemText(id, capacity).c_str());
}

uint16_t ReadSelectionIndex(const platform::DialogItems& dialog, int id)
{
    return static_cast<uint16_t>(dialog.ComboGetCurSel(id));
}
