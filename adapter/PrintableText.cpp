/*
 * Builds the quoted text in a new string one byte at a time, not one character at a time, so a
 * two-byte UTF-8 letter such as U+00E9 comes out as \xc3\xa9.
 */
#include "adapter/PrintableText.h"

#include "adapter/FrameText.h"

std::string printableText(std::string_view text, std::size_t limit)
{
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
                // Two digits fill this array with no terminator, hence the append with an explicit
                // length.
                char hex[2];
                frame_text::WriteHex(hex, byte, 2, frame_text::kLowerHexDigits);
                printable += "\\x";
                printable.append(hex, sizeof hex);
            }
            break;
        }
    }
    if (text.size() > limit)
        printable += "...";
    return printable;
}
