#include "fields/FieldReads.h"

#include "fields/ParseHexField.h"
#include "platform/Dialog.h"

uint32_t ReadHexField(const platform::Dialog& dialog, int id, int capacity)
{
    return ParseHexField(dialog.ItemText(id, capacity).c_str());
}

uint16_t ReadSelectionIndex(const platform::Dialog& dialog, int id)
{
    return static_cast<uint16_t>(dialog.ComboGetCurSel(id));
}
