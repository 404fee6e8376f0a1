// The commands of the dialog keys, which are also the IDs of the buttons that stand for them.
#pragma once

namespace platform {

inline constexpr int kCommandOk = 1;        // Enter with no push button focused; the "OK" button
inline constexpr int kCommandCancel = 2;    // Esc; the caption's close button
inline constexpr int kCommandHelp = 0xE146; // F1

} // namespace platform
