/*
 * Translates between protocol lines and CanFrame values. Inward, eventFor() sorts each line
 * completed by feed(), trying the fixed replies first and a frame next, so that whatever is left
 * is text. Outward, slcanSendCommand() writes the layout that parseSlcanFrame() reads, plus the
 * closing CR. A line that breaks the layout anywhere gives no frame, not a partial one.
 */
#include "adapterlib/slcan/SlcanLine.h"

namespace {

// Eight digits fill the result and more would push the upper ones out; the callers pass 2, 3, 4 or
// 8.
std::optional<std::uint32_t> hexValue(std::string_view digits)
{
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& text, std::uint32_t value, int digits)
{
    // Starts at the top digit, so leading zeros are written: 0x1A in 3 digits gives "01A".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += kHex[(value >> shift) & 0xF];
}

} // namespace

void SlcanLineParser::reset()
{
    line_.clear();
    // Left set, this would swallow the next line up to its CR.
    overlong_ = false;
}

SlcanEvent SlcanLineParser::eventFor(std::string_view line)
{
    if (line.empty())
        return SlcanEvent{SlcanEvent::Kind::Ok};
    if (line == "z" || line == "Z")
        return SlcanEvent{SlcanEvent::Kind::TransmitOk};
    if (const auto frame = parseSlcanFrame(line))
        return SlcanEvent{SlcanEvent::Kind::Frame, *frame};
    return SlcanEvent{SlcanEvent::Kind::Text, {}, std::string(line)};
}

std::optional<CanFrame> parseSlcanFrame(std::string_view line)
{
    if (line.empty())
        return std::nullopt;
    CanFrame frame;
    const char kind = line[0];
    frame.extended = kind == 'T' || kind == 'R';
    frame.remote = kind == 'r' || kind == 'R';
    if (kind != 't' && kind != 'T' && kind != 'r' && kind != 'R')
        return std::nullopt;
    const std::size_t idDigits = frame.extended ? 8 : 3;
    // Kind, identifier and DLC digit must all be present before they are indexed: 5 characters for
    // a standard frame, 10 for an extended one.
    if (line.size() < 1 + idDigits + 1)
        return std::nullopt;
    const auto id = hexValue(line.substr(1, idDigits));
    // The digits can hold more than an identifier may: 3 reach 0xFFF, but a standard identifier
    // has 11 bits.
    if (!id || *id > (frame.extended ? CanFrame::kMaxExtendedId : CanFrame::kMaxStandardId))
        return std::nullopt;
    frame.id = *id;
    const char dlc = line[1 + idDigits];
    if (dlc < '0' || dlc > '8')
        return std::nullopt;
    frame.dlc = static_cast<std::uint8_t>(dlc - '0');
    std::string_view rest = line.substr(2 + idDigits);
    // A remote frame carries no data, yet some devices (can-utils' slcanpty) write DLC bytes after
    // its DLC all the same: they are checked and dropped.
    std::size_t dataDigits = std::size_t{frame.dlc} * 2;
    // If the length fits no data bytes, none are expected: "r1238" followed by 4 digits is a bare
    // remote frame with a timestamp.
    if (frame.remote && rest.size() != dataDigits && rest.size() != dataDigits + 4)
        dataDigits = 0;
    // Only the exact data length or 4 digits more will do: after "t1232" that is 4 or 8 digits.
    if (rest.size() != dataDigits && rest.size() != dataDigits + 4)
        return std::nullopt;
    for (std::size_t i = 0; i < dataDigits / 2; ++i) {
        const auto byte = hexValue(rest.substr(i * 2, 2));
        if (!byte)
            return std::nullopt;
        if (!frame.remote)
            frame.data[i] = static_cast<std::uint8_t>(*byte);
    }
    // The timestamp's value is dropped, but it must still be hex for the line to count as a frame.
    if (rest.size() > dataDigits && !hexValue(rest.substr(dataDigits)))
        return std::nullopt;
    return frame;
}

std::string slcanSendCommand(const CanFrame& frame)
{
    std::string command(1, frame.remote ? (frame.extended ? 'R' : 'r') : (frame.extended ? 'T' : 't'));
    appendHex(command, frame.id, frame.extended ? 8 : 3);
    // A single character holds the DLC, so it must not exceed 8. Standard identifier 0x123 with
    // the bytes 01 FF gives "t123201FF" and CR.
    command += static_cast<char>('0' + frame.dlc);
    if (!frame.remote)
        for (std::size_t i = 0; i < frame.dlc; ++i)
            appendHex(command, frame.data[i], 2);
    command += '\r';
    return command;
}
