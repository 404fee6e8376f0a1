// The Win32 peer of platform::Dialog (DialogWindow.cpp): the template goes to the dialog manager
// as an in-memory DLGTEMPLATE; controls, timers, message boxes and the system menu are the Windows
// ones. No Windows header appears here.
#pragma once

namespace platform {

class Dialog;

// The window's handle (an HWND), nullptr before it is created and after its destruction: for the
// Windows build's own code and the tests.
void* WindowHandle(const Dialog& dialog);

} // namespace platform
