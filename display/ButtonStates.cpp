/*
 * Switches the dialog between its connected and disconnected buttons through one flag that
 * EnterState applies to the whole set.
 */
#include "display/ButtonStates.h"

#include "platform/DialogItems.h"
#include "res/resource.h"

namespace {

constexpr int kConnectionBoundButtons[] = {
    IDC_BUTTON_CLOSE, IDC_BUTTON_SET_SPEED, IDC_BUTTON_STOP_TRANSMIT, IDC_BUTTON_CLEAR_FIFO,
    IDC_BUTTON_ERROR_CODE, IDC_BUTTON_SET_FILTER, IDC_BUTTON_SEND, IDC_BUTTON_AUTO_SEND,
};

void EnterState(platform::DialogItems& dialog, bool connected)
{
    for (int id : kConnectionBoundButtons)
        dialog.EnableItem(id, connected);
    // Open gets the opposite value: pressed again while connected, it would replace Connection's
    // running worker.
    dialog.EnableItem(IDC_BUTTON_OPEN, !connected);
}

} // namespace

void EnterConnectedState(platform::DialogItems& dialog) { EnterState(dialog, true); }

void EnterDisconnectedState(platform::DialogItems& dialog) { EnterState(dialog, false); }
