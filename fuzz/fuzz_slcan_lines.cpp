// What an slcan device sends, as the library's line parser takes it: however the bytes are cut
// into reads, the same events in the same order; every frame is exactly its line (hex in either
// case, an optional 4-digit timestamp after the data), valid, and its own send command again.
#include "adapterlib/slcan/SlcanLine.h"
#include "fuzz/FuzzInput.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

std::vector<SlcanEvent> parseInPieces(std::string_view bytes, std::size_t piece)
{
    std::vector<SlcanEvent> events;
    SlcanLineParser parser;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.feed(bytes.substr(at, piece), [&](const SlcanEvent& event) { events.push_back(event); });
    return events;
}

// The lines between CRs as the device meant them: '\n' and BEL are not part of a line.
std::vector<std::string> linesOf(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : bytes) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\n' && c != '\a') {
            line += c;
        }
    }
    return lines;
}

// The hex digits in upper case; the kind letter as it is.
std::string upperHex(std::string_view line)
{
    std::string result(line);
    for (std::size_t i = 1; i < result.size(); ++i)
        result[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[i])));
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::size_t piece = input.byte() % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);

    const auto whole = parseInPieces(bytes, bytes.size() + 1);
    const auto pieces = parseInPieces(bytes, piece);
    FUZZ_CHECK(whole.size() == pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK(whole[i].kind == pieces[i].kind);
        FUZZ_CHECK(whole[i].frame == pieces[i].frame);
        FUZZ_CHECK(whole[i].text == pieces[i].text);
    }

    // Each event but BEL stands for one line, in order.
    const auto lines = linesOf(bytes);
    std::size_t next = 0;
    for (const SlcanEvent& event : whole) {
        if (event.kind == SlcanEvent::Kind::Bell)
            continue;
        while (next < lines.size() && lines[next].size() > SlcanLineParser::kMaxLine)
            ++next;  // overlong lines are dropped whole
        FUZZ_CHECK(next < lines.size());
        const std::string& line = lines[next++];
        switch (event.kind) {
        case SlcanEvent::Kind::Ok:
            FUZZ_CHECK(line.empty());
            break;
        case SlcanEvent::Kind::TransmitOk:
            FUZZ_CHECK(line == "z" || line == "Z");
            break;
        case SlcanEvent::Kind::Text:
            FUZZ_CHECK(event.text == line);
            break;
        case SlcanEvent::Kind::Frame: {
            const CanFrame& frame = event.frame;
            FUZZ_CHECK(frame.dlc <= CanFrame::kMaxDlc);
            FUZZ_CHECK(frame.id <= (frame.extended ? CanFrame::kMaxExtendedId : CanFrame::kMaxStandardId));
            std::string command = slcanSendCommand(frame);
            FUZZ_CHECK(!command.empty() && command.back() == '\r');
            command.pop_back();
            const std::string written = upperHex(line);
            FUZZ_CHECK(written == command || (written.size() == command.size() + 4 && written.substr(0, command.size()) == command));
            FUZZ_CHECK(parseSlcanFrame(command) == frame);
            break;
        }
        case SlcanEvent::Kind::Bell:
            break;
        }
    }
    // Lines the parser said nothing about can only be overlong ones.
    while (next < lines.size()) {
        FUZZ_CHECK(lines[next].size() > SlcanLineParser::kMaxLine);
        ++next;
    }
    return 0;
}
