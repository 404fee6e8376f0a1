#include "adapter/PrintableText.h"

std::string printableText(std::string_view text, std::size_t limit)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string printable;
    for (const char c : text.substr(0, limit)) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': printable += "\\n"; break;
        case '\r': printable += "\\r"; break;
        case '\t': printable += "\\t"; break;
        case '\\': printable += "\\\\"; break;
        case '"': printable += "\\\""; break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                printable += c;
            } else {
                printable += "\\x";
                printable += kHexDigits[byte >> 4];
                printable += kHexDigits[byte & 0xF];
            }
            break;
        }
    }
    if (text.size() > limit)
        printable += "...";
    return printable;
}
