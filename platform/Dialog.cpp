#include "platform/Dialog.h"

#include <utility>

namespace platform {
namespace {

std::function<void(const std::string&, const std::string&)>& MessageBoxHook()
{
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

std::function<void(Dialog&)>& ModalLoopHook()
{
    static std::function<void(Dialog&)> hook;
    return hook;
}

// Latin-1 letters in either case compare equal, as a combo box finds an entry.
unsigned char FoldCase(unsigned char c)
{
    const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? static_cast<unsigned char>(c + 0x20) : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

constexpr int kCommandBits = 0xFFF0; // a system command without the system's own low bits

} // namespace

Dialog::Dialog(const DialogTemplate& dialogTemplate, Dialog* owner)
    : m_peer(dialogTemplate, owner != nullptr ? &owner->m_peer : nullptr, *this)
{
}

Dialog::~Dialog() { DestroyWindow(); }

// --- life cycle -------------------------------------------------------------------------------

void Dialog::Create()
{
    if (!m_destroyed)
        m_peer.Create(false);
}

int Dialog::DoModal()
{
    m_result = 0;
    if (ModalLoopHook()) {
        m_peer.Create(true);
        ModalLoopHook()(*this);
    } else {
        m_result = m_peer.RunModal();
    }
    const int result = m_result;
    DestroyWindow();
    return result;
}

void Dialog::EndDialog(int result)
{
    m_result = result;
    m_peer.End(result);
}

void Dialog::DestroyWindow()
{
    if (m_destroyed)
        return;
    m_peer.Destroy();
    Destroyed(); // when the toolkit reported none
}

void Dialog::Initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    OnInitDialog();
}

void Dialog::Destroyed()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    for (const auto& [id, period] : m_timers)
        m_peer.StopTimer(id);
    m_timers.clear();
    OnDestroy();
    ShowHeldChanges(); // the controls keep what was last written (Qt's are read after the window)
}

// --- changes held for a frame -------------------------------------------------------------------

void Dialog::StartHolding()
{
    if (IsHolding())
        return;
    StartFrame(FrameHeldFor(std::chrono::steady_clock::now() - m_lastShown));
}

void Dialog::StartFrame(std::chrono::milliseconds frame)
{
    m_frameOverAt = std::chrono::steady_clock::now() + frame;
    m_peer.StartFrame(static_cast<uint32_t>(frame.count()));
}

std::chrono::milliseconds Dialog::FrameHeldFor(std::chrono::steady_clock::duration sinceShown)
{
    return sinceShown < kHeldFrame ? kStreamFrame : kHeldFrame;
}

void Dialog::HoldRepaint(int listId)
{
    if (m_heldLists.count(listId) != 0 || !m_peer.HoldsRepaint(listId))
        return;
    StartHolding();
    m_heldLists.insert(listId);
    m_peer.FreezeRepaint(listId);
}

// The held texts are written, the held lists show their last line, and both are painted once.
void Dialog::ShowHeldChanges()
{
    m_peer.StopFrame();
    m_lastShown = std::chrono::steady_clock::now();
    // Taken first: writing a text sends messages to the window, which come back here.
    const std::map<int, std::string> texts = std::exchange(m_heldTexts, {});
    const std::set<int> lists = std::exchange(m_heldLists, {});
    for (const auto& [id, text] : texts)
        m_peer.SetText(id, text);
    for (const int id : lists)
        m_peer.ThawRepaint(id);
}

// Before the frame is shown, what was handed over during it joins it: the hand-off's next slice
// may be due at the same moment, and its changes would otherwise wait for a frame of their own.
void Dialog::EndFrame()
{
    if (m_frameEnds) {
        // A change it applies may run a modal loop (a message box): what is held meanwhile is
        // shown a short frame later there.
        StartFrame(kHeldFrame);
        m_frameEnds();
    }
    if (!m_destroyed)
        ShowHeldChanges();
}

void Dialog::FrameOver() { EndFrame(); }

// Where the toolkit paints only once no message waits (Windows), a flood would leave what was just
// shown unpainted until a later frame's end.
void Dialog::ShowFrameNow()
{
    EndFrame();
    if (!m_destroyed)
        m_peer.PaintNow();
}

// The frame's timer comes only while no message waits, which a flood of changes handed over never
// leaves (nor, on Windows, a moving mouse): so after each message the window ends the frame once
// its time is over. That may be inside a change, on Windows (a message sent to the window while
// the change writes a text): the hook then takes in nothing.
void Dialog::MessageHandled()
{
    if (m_destroyed || !IsHolding() || std::chrono::steady_clock::now() < m_frameOverAt)
        return;
    ShowFrameNow();
}

// --- controls by ID ---------------------------------------------------------------------------

std::string Dialog::ItemText(int id) const
{
    const auto held = m_heldTexts.find(id);
    return held != m_heldTexts.end() ? held->second : m_peer.Text(id);
}

// An edit's text is held unless someone listens to its changes: they are told at once.
void Dialog::SetItemText(int id, const std::string& text)
{
    if (m_listeners.count(id) == 0 && m_peer.HoldsText(id)) {
        StartHolding();
        m_heldTexts[id] = text;
        return;
    }
    m_peer.SetText(id, text);
}

void Dialog::EnableItem(int id, bool enabled) { m_peer.Enable(id, enabled); }

bool Dialog::IsItemEnabled(int id) const { return m_peer.IsEnabled(id); }

// Kept by ID, so that the window's parts may ask before the window is created (they are built
// with it).
void Dialog::WhenItemTextChanges(int id, std::function<void()> changed)
{
    if (const auto held = m_heldTexts.find(id); held != m_heldTexts.end()) {
        m_peer.SetText(id, held->second); // from now on each text is written at once
        m_heldTexts.erase(held);
    }
    auto& listeners = m_listeners[id];
    if (listeners.empty())
        m_peer.Watch(id);
    listeners.push_back(std::move(changed));
}

void Dialog::TextChanged(int id)
{
    const auto found = m_listeners.find(id);
    if (found == m_listeners.end())
        return;
    for (const auto& changed : found->second)
        changed();
}

// --- combo boxes ------------------------------------------------------------------------------

// The entry last selected while the edit text is still its text; else the first entry whose text
// is the edit text, in any case.
int Dialog::ComboGetCurSel(int id) const
{
    const int count = m_peer.ComboCount(id);
    const std::string text = m_peer.Text(id);
    const int current = m_peer.ComboCurrent(id);
    if (current >= 0 && m_peer.ComboText(id, current) == text)
        return current;
    for (int index = 0; index < count; ++index) {
        if (EqualIgnoringCase(m_peer.ComboText(id, index), text))
            return index;
    }
    return -1;
}

std::string Dialog::ComboText(int id, int index) const { return m_peer.ComboText(id, index); }

void Dialog::ComboResetContent(int id) { m_peer.ComboReset(id); }

void Dialog::ComboInsertString(int id, int index, const std::string& text) { m_peer.ComboInsert(id, index, text); }

void Dialog::ComboSetCurSel(int id, int index) { m_peer.ComboSelect(id, index); }

int Dialog::ComboCount(int id) const { return m_peer.ComboCount(id); }

// --- list boxes -------------------------------------------------------------------------------

int Dialog::ListCount(int id) const { return m_peer.ListCount(id); }

std::string Dialog::ListText(int id, int index) const { return m_peer.ListText(id, index); }

void Dialog::ListInsertString(int id, int index, const std::string& text)
{
    HoldRepaint(id);
    m_peer.ListInsert(id, index, text);
}

void Dialog::ListDeleteString(int id, int index)
{
    HoldRepaint(id);
    m_peer.ListDelete(id, index);
}

void Dialog::ListResetContent(int id)
{
    HoldRepaint(id);
    m_peer.ListReset(id);
}

// --- timers -----------------------------------------------------------------------------------

void Dialog::SetTimer(int id, uint32_t periodMs)
{
    const uint32_t period = TimerPeriodFor(periodMs);
    if (m_peer.StartTimer(id, period))
        m_timers[id] = period;
}

void Dialog::KillTimer(int id)
{
    if (m_timers.erase(id) != 0)
        m_peer.StopTimer(id);
}

bool Dialog::IsTimerActive(int id) const { return m_timers.count(id) != 0; }

int Dialog::TimerPeriod(int id) const
{
    const auto found = m_timers.find(id);
    return found == m_timers.end() ? 0 : static_cast<int>(found->second);
}

void Dialog::Timer(int id)
{
    if (IsTimerActive(id))
        OnTimer(id);
}

// --- message box, wake-ups, system menu, icon ---------------------------------------------------

void Dialog::MessageBox(const std::string& text)
{
    if (MessageBoxHook())
        MessageBoxHook()(ApplicationName(), text);
    else
        m_peer.ShowMessageBox(ApplicationName(), text);
}

// The wake-ups may go to a window of their own, which a flood keeps busy: what their handler
// changes is shown once the frame is over, as after the window's own messages.
std::unique_ptr<WindowWakeUp> Dialog::MakeWakeUp(std::function<void()> handler)
{
    return m_peer.MakeWakeUp([this, handler = std::move(handler)] {
        handler();
        MessageHandled();
    });
}

void Dialog::AppendSystemMenuItem(int command, const std::string& text)
{
    m_peer.AppendSystemMenuItem(command, text);
    if (!text.empty())
        m_appendedCommands.insert(command & kCommandBits);
}

// The user waits for what the command changes: it is shown now, with what was held before it. That
// show is no sign that changes keep coming: what follows the click at once (the bus's answer to it)
// is held as long as it would have been without the click.
void Dialog::CommandChosen(int id)
{
    OnCommand(id);
    if (m_destroyed || !IsHolding())
        return;
    const auto lastShown = m_lastShown;
    ShowFrameNow();
    m_lastShown = lastShown;
}

// Moving, the key menu and the like stay the system's own.
bool Dialog::SystemCommandChosen(int command)
{
    const int chosen = command & kCommandBits;
    if (m_appendedCommands.count(chosen) == 0 && chosen != kSysCommandMinimize && chosen != kSysCommandClose)
        return false;
    OnSysCommand(command);
    return true;
}

void Dialog::SetIcon(int resourceId) { m_peer.SetIcon(resourceId); }

void Dialog::SetModalLoopHook(std::function<void(Dialog&)> hook) { ModalLoopHook() = std::move(hook); }

// --- the default handlers -----------------------------------------------------------------------

void Dialog::OnCommand(int id)
{
    if (id == kCommandOk || id == kCommandCancel)
        EndDialog(id);
}

void Dialog::OnSysCommand(int command)
{
    switch (command & kCommandBits) {
    case kSysCommandMinimize: m_peer.Minimize(); break;
    case kSysCommandClose: OnCommand(kCommandCancel); break;
    default: break;
    }
}

void SetMessageBoxHook(std::function<void(const std::string& caption, const std::string& text)> hook)
{
    MessageBoxHook() = std::move(hook);
}

} // namespace platform
