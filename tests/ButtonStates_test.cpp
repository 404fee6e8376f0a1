// The two button states: which buttons change, and in which order.
#include "display/ButtonStates.h"

#include "tests/support/DialogProbe.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Checks the two button states by watching the buttons of a bare test dialog. A recorder filters
// their events and keeps the changes as a list, which the test compares with the list Expected
// builds. Both the set of buttons and their order must match, so a missing, extra or swapped
// change fails.
constexpr int kOpen = 1001;
const std::vector<int> kConnectionBound{1002, 1004, 1005, 1006, 1007, 1016, 1029, 1031};
const std::vector<int> kAllButtons{1001, 1002, 1004, 1005, 1006, 1007, 1016, 1029, 1031, 1035};

const platform::DialogTemplate& Buttons()
{
    static const platform::DialogTemplate dialogTemplate = [] {
        platform::DialogTemplate t{902, "Buttons", 200, 100, "MS Shell Dlg", 8, false, true, {}};
        int y = 0;
        // Each button is 8 high and 9 below the last: the first sits at y 9, the tenth at 90 and
        // ends at 98, inside the dialog's height of 100.
        for (int id : kAllButtons)
            t.controls.push_back({id, platform::ControlKind::PushButton, "b", 0, y += 9, 30, 8});
        return t;
    }();
    return dialogTemplate;
}

// Records each enabled-state change of a button as (ID, enabled), in order.
class EnableRecorder : public QObject {
public:
    explicit EnableRecorder(platform::Dialog& dialog) : m_dialog(dialog)
    {
        for (int id : kAllButtons)
            WidgetsOf(dialog).Item(id)->installEventFilter(this);
    }
    std::vector<std::pair<int, bool>> changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed, and not when a button is set to the
        // state it already has. So the value read here is the new one.
        if (event->type() == QEvent::EnabledChange)
            for (int id : kAllButtons)
                if (WidgetsOf(m_dialog).Item(id) == watched)
                    changes.emplace_back(id, m_dialog.IsItemEnabled(id));
        return QObject::eventFilter(watched, event);
    }

private:
    platform::Dialog& m_dialog;
};

std::vector<std::pair<int, bool>> Expected(bool connected)
{
    std::vector<std::pair<int, bool>> expected;
    for (int id : kConnectionBound)
        expected.emplace_back(id, connected);
    expected.emplace_back(kOpen, !connected);
    return expected;
}

// Each state entered from the other: the eight change in their order, then Open; Clear never.
TEST(ButtonStates, TheEightChangeInOrderThenOpen)
{
    for (const bool connected : {true, false}) {
        platform::Dialog dialog(Buttons());
        (connected ? EnterDisconnectedState : EnterConnectedState)(dialog);
        // Installed only after the opposite state was entered, so the preparing changes stay out
        // of the list.
        EnableRecorder recorder(dialog);
        (connected ? EnterConnectedState : EnterDisconnectedState)(dialog);
        EXPECT_EQ(recorder.changes, Expected(connected)) << connected;
        EXPECT_TRUE(dialog.IsItemEnabled(1035));
    }
}

} // namespace
