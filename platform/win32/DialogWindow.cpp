#include "platform/win32/DialogWindow.h"

#include "platform/Dialog.h"
#include "platform/win32/DialogTemplateWin32.h"
#include "platform/win32/MessageWindowWakeUp.h"

#include <windows.h>
#undef MessageBox  // ours, not the Windows macro

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr UINT kTextChanged = WM_APP + 2; // wParam: a combo box's ID, after its selection changed
// The frame the Dialog holds changes for. (An edit's text costs several calls to the window
// server, hundreds of us under Wine.)
constexpr UINT_PTR kFrameTimer = 0x10000; // beyond every control and timer ID

std::string WindowText(HWND window)
{
    if (window == nullptr)
        return {};
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool HasClass(HWND window, const char* name)
{
    char found[32] = {};
    return window != nullptr && GetClassNameA(window, found, sizeof found) > 0 && lstrcmpiA(found, name) == 0;
}

} // namespace

struct DialogPeer::Native {
    Native(Events& dialogEvents, std::vector<std::uint16_t> bytes, Native* ownerWindow)
        : events(dialogEvents), templateBytes(std::move(bytes)), owner(ownerWindow)
    {
    }

    Events& events;
    std::vector<std::uint16_t> templateBytes;
    Native* owner;
    HWND window = nullptr; // window thread only
    bool modal = false;
    // The dialog's controls by ID with their window class, read once it is created: GetDlgItem
    // asks the window server each time (tens of us under Wine), and the log takes three calls a frame.
    struct Control {
        HWND window = nullptr;
        std::string className;
    };
    std::map<int, Control> controls;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;

    void ReadControls(HWND dialog)
    {
        controls.clear();
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            char className[32] = {};
            GetClassNameA(child, className, sizeof className);
            controls.emplace(GetDlgCtrlID(child), Control{child, className}); // the first of an ID, as GetDlgItem
        }
    }
    HWND Item(int id) const
    {
        const auto found = controls.find(id);
        return found != controls.end() ? found->second.window : nullptr;
    }
    // `id` names a control of the window class `className`; `control`, when given, is that control.
    bool IsA(int id, const char* className, HWND control = nullptr) const
    {
        const auto found = controls.find(id);
        return found != controls.end() && (control == nullptr || control == found->second.window) &&
               lstrcmpiA(found->second.className.c_str(), className) == 0;
    }
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        const HWND item = Item(id);
        return item != nullptr ? SendMessageA(item, message, wParam, lParam) : -1;
    }
    // A combo box's or list box's entry: its length, then its text into a buffer of that size.
    std::string EntryText(int id, int index, UINT lengthMessage, UINT textMessage) const
    {
        const auto length = Send(id, lengthMessage, static_cast<WPARAM>(index));
        if (length < 0)
            return {};
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        Send(id, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        return text;
    }
    void Notify(int id) { events.TextChanged(id); }
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

INT_PTR CALLBACK DialogPeer::Native::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<Native*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    const INT_PTR result = self->Handle(dialog, message, wParam, lParam);
    self->events.MessageHandled();
    return result;
}

INT_PTR DialogPeer::Native::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ReadControls(dialog);
        window = dialog;
        events.Initialise();
        return TRUE; // the first control in tab order takes the focus
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const auto code = HIWORD(wParam);
        const HWND control = reinterpret_cast<HWND>(lParam);
        if (code == EN_CHANGE || (code == CBN_EDITCHANGE && IsA(id, "ComboBox", control)))
            Notify(id);
        else if (code == CBN_SELCHANGE && IsA(id, "ComboBox", control))
            PostMessageA(dialog, kTextChanged, static_cast<WPARAM>(id), 0); // the edit text follows later
        else if (code == BN_CLICKED && (control == nullptr || IsA(id, "Button", control)))
            events.CommandChosen(id);
        return TRUE;
    }
    case WM_SYSCOMMAND:
        return events.SystemCommandChosen(static_cast<int>(wParam)) ? TRUE : FALSE;
    case WM_HELP: // F1
        events.CommandChosen(kCommandHelp);
        return TRUE;
    case WM_TIMER:
        if (wParam == kFrameTimer)
            events.FrameOver();
        else
            events.Timer(static_cast<int>(wParam));
        return TRUE;
    case kTextChanged:
        Notify(static_cast<int>(wParam));
        return TRUE;
    case WM_DESTROY: // the controls are still there, as on Windows: OnDestroy may use them
        events.Destroyed();
        window = nullptr;
        controls.clear();
        return TRUE;
    default:
        return FALSE;
    }
}

void* WindowHandle(const Dialog& dialog) { return dialog.Peer().GetNative().window; }

DialogPeer::DialogPeer(const DialogTemplate& dialogTemplate, DialogPeer* owner, Events& events)
    : d(std::make_unique<Native>(events, win32::BuildDialogTemplate(dialogTemplate),
                                 owner != nullptr ? owner->d.get() : nullptr))
{
}

DialogPeer::~DialogPeer()
{
    if (d->window != nullptr)
        ::DestroyWindow(d->window);
    if (d->bigIcon != nullptr)
        DestroyIcon(d->bigIcon);
    if (d->smallIcon != nullptr)
        DestroyIcon(d->smallIcon);
}

static HWND OwnerWindow(const DialogPeer::Native* owner) { return owner != nullptr ? owner->window : nullptr; }

// --- life cycle: the dialog manager's ------------------------------------------------------------

// A window for a modal loop the tests observe is made as any other: it has no loop to end.
void DialogPeer::Create(bool /*modal*/)
{
    if (d->window != nullptr)
        return;
    const HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                                   reinterpret_cast<LPCDLGTEMPLATEA>(d->templateBytes.data()),
                                                   OwnerWindow(d->owner), Native::Procedure,
                                                   reinterpret_cast<LPARAM>(d.get()));
    if (dialog != nullptr)
        ShowWindow(dialog, SW_SHOW);
}

int DialogPeer::RunModal()
{
    d->modal = true;
    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                                   reinterpret_cast<LPCDLGTEMPLATEA>(d->templateBytes.data()),
                                                   OwnerWindow(d->owner), Native::Procedure,
                                                   reinterpret_cast<LPARAM>(d.get()));
    d->modal = false;
    return static_cast<int>(result);
}

// Outside a modal loop the end of a window is its destruction, as for a modeless dialog.
void DialogPeer::End(int result)
{
    const HWND dialog = d->window;
    if (dialog == nullptr)
        return;
    if (d->modal)
        ::EndDialog(dialog, result);
    else
        ::DestroyWindow(dialog);
}

void DialogPeer::Destroy()
{
    if (const HWND dialog = d->window; dialog != nullptr)
        ::DestroyWindow(dialog); // WM_DESTROY tells the Dialog
}

void DialogPeer::Minimize()
{
    if (const HWND dialog = d->window; dialog != nullptr)
        ShowWindow(dialog, SW_MINIMIZE);
}

// --- controls -----------------------------------------------------------------------------------

std::string DialogPeer::Text(int id) const { return WindowText(d->Item(id)); }

void DialogPeer::SetText(int id, const std::string& text)
{
    const HWND item = d->Item(id);
    if (item == nullptr)
        return;
    SetWindowTextA(item, text.c_str());
    // An edit reports its own change (EN_CHANGE); a combo box does not for a change by the program.
    if (d->IsA(id, "ComboBox"))
        d->Notify(id);
}

void DialogPeer::Enable(int id, bool enabled)
{
    if (const HWND item = d->Item(id))
        EnableWindow(item, enabled ? TRUE : FALSE);
}

bool DialogPeer::IsEnabled(int id) const
{
    const HWND item = d->Item(id);
    return item != nullptr && IsWindowEnabled(item);
}

// Edits and combo boxes tell every change; the Dialog keeps who listens.
void DialogPeer::Watch(int /*id*/) {}

int DialogPeer::ComboCount(int id) const
{
    const auto count = d->Send(id, CB_GETCOUNT);
    return count < 0 ? 0 : static_cast<int>(count);
}

std::string DialogPeer::ComboText(int id, int index) const
{
    return d->EntryText(id, index, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

int DialogPeer::ComboCurrent(int id) const
{
    return d->IsA(id, "ComboBox") ? static_cast<int>(d->Send(id, CB_GETCURSEL)) : -1;
}

void DialogPeer::ComboInsert(int id, int index, const std::string& text)
{
    d->Send(id, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

void DialogPeer::ComboSelect(int id, int index)
{
    if (d->Item(id) == nullptr)
        return;
    d->Send(id, CB_SETCURSEL, static_cast<WPARAM>(index));
    d->Notify(id);
}

void DialogPeer::ComboReset(int id) { d->Send(id, CB_RESETCONTENT); }

int DialogPeer::ListCount(int id) const
{
    const auto count = d->Send(id, LB_GETCOUNT);
    return count < 0 ? 0 : static_cast<int>(count);
}

std::string DialogPeer::ListText(int id, int index) const
{
    return d->EntryText(id, index, LB_GETTEXTLEN, LB_GETTEXT);
}

void DialogPeer::ListInsert(int id, int index, const std::string& text)
{
    d->Send(id, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

void DialogPeer::ListDelete(int id, int index)
{
    d->Send(id, LB_DELETESTRING, static_cast<WPARAM>(index));
}

void DialogPeer::ListReset(int id)
{
    d->Send(id, LB_RESETCONTENT);
}

// --- changes held for a frame: the edits' texts, the list boxes' repaints ---------------------------

bool DialogPeer::HoldsText(int id) const { return d->IsA(id, "Edit"); }

bool DialogPeer::HoldsRepaint(int id) const { return d->IsA(id, "ListBox"); }

void DialogPeer::FreezeRepaint(int id) { d->Send(id, WM_SETREDRAW, FALSE); }

void DialogPeer::ThawRepaint(int id)
{
    const HWND list = d->Item(id);
    if (list == nullptr)
        return;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    if (count > 0)
        SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
    InvalidateRect(list, nullptr, TRUE);
}

void DialogPeer::StartFrame(uint32_t periodMs)
{
    if (d->window != nullptr)
        ::SetTimer(d->window, kFrameTimer, periodMs, nullptr);
}

void DialogPeer::StopFrame()
{
    if (d->window != nullptr)
        ::KillTimer(d->window, kFrameTimer);
}

void DialogPeer::PaintNow()
{
    if (d->window != nullptr)
        RedrawWindow(d->window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// --- timers, message box, the window thread's queue, system menu, icon ----------------------------

bool DialogPeer::StartTimer(int id, uint32_t periodMs)
{
    const HWND dialog = d->window;
    return dialog != nullptr && ::SetTimer(dialog, static_cast<UINT_PTR>(id), periodMs, nullptr) != 0;
}

void DialogPeer::StopTimer(int id) { ::KillTimer(d->window, static_cast<UINT_PTR>(id)); }

void DialogPeer::ShowMessageBox(const std::string& caption, const std::string& text)
{
    MessageBoxA(d->window, text.c_str(), caption.c_str(), MB_OK);
}

// To a window of their own.
std::unique_ptr<WindowWakeUp> DialogPeer::MakeWakeUp(std::function<void()> handler)
{
    return MakeMessageWindowWakeUp(std::move(handler));
}

void DialogPeer::AppendSystemMenuItem(int command, const std::string& text)
{
    const HWND dialog = d->window;
    const HMENU menu = dialog != nullptr ? GetSystemMenu(dialog, FALSE) : nullptr;
    if (menu == nullptr)
        return;
    if (text.empty())
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    else
        AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());
}

void DialogPeer::SetIcon(int resourceId)
{
    const HWND dialog = d->window;
    if (dialog == nullptr)
        return;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    auto load = [&](int size) {
        return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(resourceId), IMAGE_ICON, size, size, 0));
    };
    d->bigIcon = load(GetSystemMetrics(SM_CXICON));
    d->smallIcon = load(GetSystemMetrics(SM_CXSMICON));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(d->bigIcon));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(d->smallIcon));
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (HasClass(child, "Static") && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            SendMessageA(child, STM_SETICON, reinterpret_cast<WPARAM>(d->bigIcon), 0);
    }
}

std::string ApplicationName()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace platform
