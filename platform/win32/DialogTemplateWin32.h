// A DialogTemplate as the Windows dialog manager reads it: an in-memory DLGTEMPLATE with the
// template's font (DS_SETFONT), each control with its class, styles, ID and rectangle in dialog
// units. The dialog manager lays it out like a dialog from a resource file.
#pragma once

#include "platform/DialogTemplate.h"

#include <cstdint>
#include <vector>

namespace platform::win32 {

// The template's bytes, DWORD-aligned from the start of the vector's storage; pass data() to
// CreateDialogIndirectParam or DialogBoxIndirectParam as an LPCDLGTEMPLATE.
std::vector<std::uint16_t> BuildDialogTemplate(const DialogTemplate& dialogTemplate);

} // namespace platform::win32
