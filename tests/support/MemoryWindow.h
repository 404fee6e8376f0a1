// A window held in memory: the by-ID calls handlers make, on plain containers. For handler and
// field tests where a real window adds nothing but widgets; the real window has tests of its own.
#pragma once

#include "platform/DialogItems.h"

#include <QStringList>

#include <map>
#include <set>
#include <vector>

class MemoryWindow : public platform::DialogItems {
public:
    using DialogItems::ItemText;
    QString ItemText(int id) const override;
    // Runs the item's change callbacks when the text changes, as a real field does.
    void SetItemText(int id, const QString& text) override;
    void EnableItem(int id, bool enabled) override;
    bool IsItemEnabled(int id) const override; // an item never enabled or disabled is enabled
    void WhenItemTextChanges(int id, std::function<void()> changed) override;

    // A combo's entries; its text is the item text. The selection is the entry whose text equals
    // the item text (any case), -1 when none does.
    void SetComboEntries(int id, QStringList entries) { combos[id] = std::move(entries); }
    int ComboGetCurSel(int id) const override;
    QString ComboText(int id, int index) const override;

    int ListCount(int id) const override;
    void ListInsertString(int id, int index, const QString& text) override;
    void ListDeleteString(int id, int index) override;
    void ListResetContent(int id) override;

    // Timers are recorded, not run: `timers` holds the running ones and their periods.
    void SetTimer(int id, uint32_t periodMs) override;
    bool SetThreadTimer(int id, uint32_t periodMs, std::function<void()> tick) override;
    void KillTimer(int id) override;

    void MessageBox(const QString& text) override { messageBoxes << text; }

    std::map<int, QString> texts;
    std::map<int, bool> enabled;
    std::map<int, QStringList> combos;
    std::map<int, QStringList> lists;
    std::map<int, uint32_t> timers;
    std::map<int, std::function<void()>> threadTicks;
    QStringList messageBoxes;

private:
    std::map<int, std::vector<std::function<void()>>> m_textWatchers;
};
