// The two button states that follow the adapter connection.
#pragma once

namespace platform {
class DialogItems;
}

// Enables the eight connection-bound buttons (1002, 1004, 1005, 1006, 1007, 1016, 1029, 1031) in
// that order, then disables Open (1001).
void EnterConnectedState(platform::DialogItems& dialog);
// Disables the same eight in the same order, then enables Open.
void EnterDisconnectedState(platform::DialogItems& dialog);
