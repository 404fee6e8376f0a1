// The Lawicel serial-line protocol's text, both ways. Commands and replies end in CR; a device
// answers CR for OK and BEL (0x07) for an error; a frame it received is a line of its own:
//   tiiiL<data>  TiiiiiiiiL<data>  riiiL  RiiiiiiiiL   (hex; L the DLC 0..8; an optional 4-digit
//   timestamp after the data, which is dropped)
// The parser takes whatever a read gave, however lines are split or packed, and never loses or
// corrupts a frame on acknowledgements, BELs, empty lines, '\n' or junk between them.
#pragma once

#include "adapterlib/device/CanFrame.h"

#include <optional>
#include <string>
#include <string_view>

struct SlcanEvent {
    enum class Kind {
        Frame,       // a received frame
        Ok,          // an empty line: a command's OK
        TransmitOk,  // "z" or "Z": a send's OK (with auto-poll on)
        Bell,        // a command's error
        Text,        // any other line: a reply with text (V, F, N) or junk
    };
    Kind kind;
    CanFrame frame{};  // Frame
    std::string text{};  // Text: the line without its CR
};

class SlcanLineParser {
public:
    static constexpr std::size_t kMaxLine = 64;  // longer lines are junk and dropped whole

    // Feeds bytes as read; calls `emit(const SlcanEvent&)` for each event completed, in order.
    template <typename Emit>
    void feed(std::string_view bytes, Emit&& emit)
    {
        for (const char c : bytes) {
            if (c == '\a') {
                emit(SlcanEvent{SlcanEvent::Kind::Bell});
            } else if (c == '\r') {
                if (!overlong_)
                    emit(eventFor(line_));
                line_.clear();
                overlong_ = false;
            } else if (c != '\n' && !overlong_) {
                line_ += c;
                overlong_ = line_.size() > kMaxLine;
            }
        }
    }
    // Forgets a line begun (the port's input was dropped).
    void reset();

private:
    static SlcanEvent eventFor(std::string_view line);

    std::string line_;
    bool overlong_ = false;
};

// A frame line without its CR, with or without a timestamp; nullopt for anything else.
std::optional<CanFrame> parseSlcanFrame(std::string_view line);
// The command that sends the frame, CR included.
std::string slcanSendCommand(const CanFrame& frame);
