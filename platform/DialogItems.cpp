#include "platform/DialogItems.h"

#include <QList>

#include <algorithm>

namespace platform {

std::string DialogItems::ItemText(int id, int capacity) const
{
    if (capacity <= 0)
        return {};
    // One byte per character typed, whatever its UTF-16 length: a character outside Latin-1
    // becomes '?', as in a conversion to a Latin-1 code page.
    const QList<uint> characters = ItemText(id).toUcs4();
    const auto kept = std::min<qsizetype>(characters.size(), capacity - 1);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kept));
    for (qsizetype i = 0; i < kept; ++i)
        bytes.push_back(characters[i] <= 0xFF ? static_cast<char>(characters[i]) : '?');
    return bytes;
}

} // namespace platform
