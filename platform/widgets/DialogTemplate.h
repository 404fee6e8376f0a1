// A dialog window described as data, the way a Windows dialog template describes it:
// every control with its numeric ID, kind, text and rectangle in dialog units, in tab order.
#pragma once

#include <vector>

namespace platform {

enum class ControlKind {
    PushButton,     // "Open", "Send", ...
    DefPushButton,  // the default button ("OK" of the About box)
    ComboBox,       // editable drop-down with a vertical scroll bar; height includes the list
    Edit,           // bordered, scrolls horizontally
    ReadOnlyEdit,
    ListBox,        // the traffic log: bordered, vertical scroll bar, exact template height
    Label,          // static text, no ID
    GroupBox,       // frame with a title, no ID
    Icon,           // the application icon, no ID
};

inline constexpr int kNoId = -1;

struct ControlTemplate {
    int id;                // kNoId for labels, frames and icons
    ControlKind kind;
    const char* text;      // initial text (Latin-1)
    int x, y, cx, cy;      // dialog units
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;                 // client area in dialog units
    const char* fontFamily;     // "MS Shell Dlg", with a sans-serif fallback
    int fontPointSize;
    bool minimizeBox;
    bool ownTaskbarButton;
    std::vector<ControlTemplate> controls; // in tab order
};

} // namespace platform
