#include "platform/win32/DialogTemplateWin32.h"

#include <windows.h>

#include <string_view>

namespace platform::win32 {
namespace {

// The predefined window classes, by the atoms a dialog template names them with.
constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kEditClass = 0x0081;
constexpr std::uint16_t kStaticClass = 0x0082;
constexpr std::uint16_t kListBoxClass = 0x0083;
constexpr std::uint16_t kComboBoxClass = 0x0085;

struct ControlClass {
    std::uint16_t atom;
    DWORD style;
};

ControlClass ClassOf(ControlKind kind)
{
    constexpr DWORD kTab = WS_TABSTOP;
    switch (kind) {
    case ControlKind::PushButton: return {kButtonClass, BS_PUSHBUTTON | kTab};
    case ControlKind::DefPushButton: return {kButtonClass, BS_DEFPUSHBUTTON | kTab};
    case ControlKind::ComboBox: return {kComboBoxClass, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | kTab};
    case ControlKind::Edit: return {kEditClass, ES_AUTOHSCROLL | WS_BORDER | kTab};
    case ControlKind::ReadOnlyEdit: return {kEditClass, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | kTab};
    case ControlKind::ListBox: return {kListBoxClass, LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | kTab};
    // One line, as the template means it: where the font is a little wider than the one the
    // template was laid out in, the end of the text is clipped rather than its last word moved to
    // a second line the label has no room for.
    case ControlKind::Label: return {kStaticClass, SS_LEFTNOWORDWRAP};
    case ControlKind::GroupBox: return {kButtonClass, BS_GROUPBOX};
    case ControlKind::Icon: return {kStaticClass, SS_ICON};
    }
    return {kStaticClass, SS_LEFT};
}

class TemplateWriter {
public:
    void Word(std::uint16_t value) { m_words.push_back(value); }
    void DoubleWord(DWORD value)
    {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    // A Latin-1 text as the UTF-16 string the template holds: each byte is its code point.
    void Text(std::string_view text)
    {
        for (const char c : text)
            Word(static_cast<unsigned char>(c));
        Word(0);
    }
    void AlignToDoubleWord()
    {
        if (m_words.size() % 2 != 0)
            Word(0);
    }
    std::vector<std::uint16_t> Take() { return std::move(m_words); }

private:
    std::vector<std::uint16_t> m_words;
};

} // namespace

std::vector<std::uint16_t> BuildDialogTemplate(const DialogTemplate& dialogTemplate)
{
    TemplateWriter out;
    DWORD style = DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    if (dialogTemplate.minimizeBox)
        style |= WS_MINIMIZEBOX;
    out.DoubleWord(style);
    out.DoubleWord(dialogTemplate.ownTaskbarButton ? WS_EX_APPWINDOW : 0);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.controls.size()));
    out.Short(0);
    out.Short(0);
    out.Short(dialogTemplate.cx);
    out.Short(dialogTemplate.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialogTemplate.caption);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.fontPointSize));
    out.Text(dialogTemplate.fontFamily);

    for (const ControlTemplate& control : dialogTemplate.controls) {
        out.AlignToDoubleWord();
        const ControlClass controlClass = ClassOf(control.kind);
        out.DoubleWord(WS_CHILD | WS_VISIBLE | controlClass.style);
        out.DoubleWord(0);
        out.Short(control.x);
        out.Short(control.y);
        out.Short(control.cx);
        out.Short(control.cy);
        out.Word(static_cast<std::uint16_t>(control.id));  // kNoId is 0xFFFF, the static's usual ID
        out.Word(0xFFFF);
        out.Word(controlClass.atom);
        // An icon control starts empty: the window gives it the application icon.
        out.Text(control.kind == ControlKind::Icon ? "" : control.text);
        out.Word(0);  // no creation data
    }
    return out.Take();
}

} // namespace platform::win32
