// Being told when a control's text changes, by ID: typed, pasted or set by the program.
#pragma once

#include <functional>

namespace platform {

class Dialog;

// Calls `changed` on the window thread after each change of the text of control `id` (an edit
// field's text, a combo box's edit text or selection) for as long as `dialog` lives. Nothing
// for a control of another kind or an unknown ID.
void WhenItemTextChanges(Dialog& dialog, int id, std::function<void()> changed);

} // namespace platform
