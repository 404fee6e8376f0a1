// The window templates laid out by the Windows dialog manager (under Wine here): every control in
// template order with its class, ID and rectangle, and every label's text on one line in its
// rectangle in the template's font (at most part of one character clipped where the font is a
// little wider than the one the template was made for).
#include "platform/win32/DialogTemplateWin32.h"
#include "res/DialogTemplates.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// FALSE leaves the messages to the dialog manager, so the tests see its own layout and not one
// changed by a handler.
INT_PTR CALLBACK NothingHandled(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string ClassName(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// The system window class a control of this kind must be made from. Several kinds share one class
// and differ by style: a group box is a "Button" and an icon a "Static". A kind outside the switch
// gives an empty name, which no window class has, so the comparison fails.
const char* ExpectedClass(ControlKind kind)
{
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::GroupBox: return "Button";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: return "Edit";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::Label:
    case ControlKind::Icon: return "Static";
    }
    return "";
}

// One test parameter. The template is fetched through a function when a test asks for it, and the
// name becomes the suffix of the test's name.
struct NamedTemplate {
    const char* name;
    const DialogTemplate& (*get)();
};

class TemplateOnWindows : public ::testing::TestWithParam<NamedTemplate> {
protected:
    void SetUp() override
    {
        m_bytes = platform::win32::BuildDialogTemplate(Template());
        m_dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(m_bytes.data()),
                                              nullptr, NothingHandled, 0);
        // A fatal failure here skips the test body, but TearDown still runs, hence its check for
        // null.
        ASSERT_NE(m_dialog, nullptr) << "error " << GetLastError();
    }
    void TearDown() override
    {
        if (m_dialog != nullptr)
            DestroyWindow(m_dialog);
    }

    const DialogTemplate& Template() const { return GetParam().get(); }
    // The dialog's children in creation order, which is template order.
    std::vector<HWND> Children() const
    {
        std::vector<HWND> children;
        for (HWND child = GetWindow(m_dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            children.push_back(child);
        return children;
    }
    // As the dialog manager places a control: position and size each converted to pixels.
    RECT InDialogUnits(const ControlTemplate& control) const
    {
        // Right and bottom carry the width and height through the conversion, so each is rounded
        // by itself. With a base width of 7 pixels per 4 units, x 5 becomes 9 and cx 10 becomes
        // 18, which puts the right edge at 27; converting the edge at 15 units would give 26.
        RECT position{control.x, control.y, control.cx, control.cy};
        MapDialogRect(m_dialog, &position);
        return RECT{position.left, position.top, position.left + position.right, position.top + position.bottom};
    }
    RECT InClientPixels(HWND child) const
    {
        RECT rect{};
        GetWindowRect(child, &rect);
        // GetWindowRect answers in screen coordinates; both corners are mapped in one call to the
        // dialog's client area, where the template's positions count from.
        MapWindowPoints(HWND_DESKTOP, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    std::vector<std::uint16_t> m_bytes;
    HWND m_dialog = nullptr;
};

TEST_P(TemplateOnWindows, HasItsCaptionAndClientSize)
{
    char caption[128] = {};
    GetWindowTextA(m_dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, Template().caption);
    // A template's size is that of the client area, without caption and frame, so it is compared
    // with GetClientRect and not with the window's rectangle.
    RECT expected{0, 0, Template().cx, Template().cy};
    MapDialogRect(m_dialog, &expected);
    RECT client{};
    GetClientRect(m_dialog, &client);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
}

TEST_P(TemplateOnWindows, HasEveryControlWithItsClassIdAndRectangle)
{
    const std::vector<HWND> children = Children();
    // Controls and windows are paired by index below, so a differing count has to end the test
    // first.
    ASSERT_EQ(children.size(), Template().controls.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ControlTemplate& control = Template().controls[i];
        SCOPED_TRACE(std::string("control ") + std::to_string(i) + " \"" + control.text + "\" id " + std::to_string(control.id));
        EXPECT_EQ(ClassName(children[i]), ExpectedClass(control.kind));
        // GetDlgItem gives the first child with an ID, so this also fails when an earlier control
        // has the same one. Controls without an ID are checked by position alone.
        if (control.id != platform::kNoId) {
            EXPECT_EQ(GetDlgItem(m_dialog, control.id), children[i]);
        }
        const RECT expected = InDialogUnits(control);
        const RECT actual = InClientPixels(children[i]);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right, expected.right);
        if (control.kind != ControlKind::ComboBox) {  // a closed combo box is as high as its edit
            EXPECT_EQ(actual.bottom, expected.bottom);
        }
    }
}

TEST_P(TemplateOnWindows, ShowsEveryLabelOnOneLineInItsRectangle)
{
    const std::vector<HWND> children = Children();
    ASSERT_EQ(children.size(), Template().controls.size());
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(m_dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "the template's font was not set";
    HDC dc = GetDC(m_dialog);
    // Text is measured in the font selected into the device context, which is not the dialog's
    // font by itself. The previous font goes back before the context is released.
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ControlTemplate& control = Template().controls[i];
        if (control.kind != ControlKind::Label)
            continue;
        char text[128] = {};
        GetWindowTextA(children[i], text, sizeof text);
        EXPECT_STREQ(text, control.text);
        // The static control's type is a number in the low style bits and not a set of flags, so
        // it is masked out and compared whole.
        EXPECT_EQ(GetWindowLongA(children[i], GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP) << "a label never wraps";
        SIZE extent{};
        GetTextExtentPoint32A(dc, control.text, static_cast<int>(std::string(control.text).size()), &extent);
        const RECT rect = InClientPixels(children[i]);
        // The slack is half an average character in whole pixels: with an average width of 7, a
        // text may be 3 pixels wider than its label.
        EXPECT_LE(extent.cx, rect.right - rect.left + metrics.tmAveCharWidth / 2) << "\"" << control.text << "\" is cut short";
        EXPECT_LE(extent.cy, rect.bottom - rect.top) << "\"" << control.text << "\" is cut";
    }
    SelectObject(dc, previous);
    ReleaseDC(m_dialog, dc);
}

// Runs each test above once per template. A further template needs an entry here with a unique
// name of letters, digits or underscores, as it becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateOnWindows,
                         ::testing::Values(NamedTemplate{"MainWindow", MainWindowTemplate}, NamedTemplate{"AboutBox", AboutBoxTemplate}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
