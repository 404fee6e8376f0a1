/*
 * Keeps a dialog's items in maps keyed by control ID, so handlers can run without widgets. Item
 * text is the central state: a combo's selection is worked out from it, and a change to it runs
 * the watchers. Timers are only noted, and a test calls a stored tick itself.
 */
#include "tests/support/MemoryWindow.h"

QString MemoryWindow::ItemText(int id) const
{
    const auto found = texts.find(id);
    return found == texts.end() ? QString() : found->second;
}

void MemoryWindow::SetItemText(int id, const QString& text)
{
    // Equal text runs no callbacks, which also ends the recursion when a callback sets the same
    // text again. An item never set counts as empty.
    if (ItemText(id) == text)
        return;
    texts[id] = text;
    // A callback must not add a watcher to the same item, as that could reallocate the vector
    // being walked.
    for (const auto& changed : m_textWatchers[id])
        changed();
}

void MemoryWindow::EnableItem(int id, bool enable) { enabled[id] = enable; }

bool MemoryWindow::IsItemEnabled(int id) const
{
    const auto found = enabled.find(id);
    return found == enabled.end() || found->second;
}

void MemoryWindow::WhenItemTextChanges(int id, std::function<void()> changed)
{
    m_textWatchers[id].push_back(std::move(changed));
}

int MemoryWindow::ComboGetCurSel(int id) const
{
    const auto found = combos.find(id);
    if (found == combos.end())
        return -1;
    const QString text = ItemText(id);
    for (int index = 0; index < found->second.size(); ++index) {
        // The first match wins, so of two entries differing only in case the later is never
        // reported.
        if (found->second.at(index).compare(text, Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

QString MemoryWindow::ComboText(int id, int index) const
{
    const auto found = combos.find(id);
    // An index out of range gives an empty string.
    return found == combos.end() ? QString() : found->second.value(index);
}

int MemoryWindow::ListCount(int id) const
{
    const auto found = lists.find(id);
    return found == lists.end() ? 0 : static_cast<int>(found->second.size());
}

void MemoryWindow::ListInsertString(int id, int index, const QString& text)
{
    QStringList& list = lists[id];
    // A negative index appends: -1 on a list of three inserts at 3.
    list.insert(index < 0 ? list.size() : index, text);
}

void MemoryWindow::ListDeleteString(int id, int index) { lists[id].removeAt(index); }

void MemoryWindow::ListResetContent(int id) { lists[id].clear(); }

void MemoryWindow::SetTimer(int id, uint32_t periodMs)
{
    // Drops the tick of a thread timer that had the same ID, so one ID never keeps both kinds.
    threadTicks.erase(id);
    timers[id] = periodMs;
}

bool MemoryWindow::SetThreadTimer(int id, uint32_t periodMs, std::function<void()> tick)
{
    timers[id] = periodMs;
    threadTicks[id] = std::move(tick);
    return true;
}

void MemoryWindow::KillTimer(int id)
{
    timers.erase(id);
    threadTicks.erase(id);
}
