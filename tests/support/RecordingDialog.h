// A small window of every control kind, recording what the dialog layer routes to it: the window
// of the dialog tests on both back ends. Its combo box holds "Data" and "Remote", the first
// selected, once it is initialised.
#pragma once

#include "platform/Dialog.h"

#include <functional>
#include <vector>

namespace test_window {

inline constexpr int kButton = 500;
inline constexpr int kEdit = 501;
inline constexpr int kCombo = 502;
inline constexpr int kList = 503;
inline constexpr int kReadOnly = 504;
// Every control with an ID, in the template's order.
inline const std::vector<int> kAllIds{kButton, kEdit, kCombo, kList, kReadOnly};

inline const platform::DialogTemplate& TestTemplate()
{
    using platform::ControlKind;
    static const platform::DialogTemplate dialogTemplate{
        900, "Test window", 200, 120, "MS Shell Dlg", 8, /*minimizeBox*/ true, /*ownTaskbarButton*/ true,
        {
            {kButton, ControlKind::PushButton, "Go", 10, 10, 40, 14},
            {platform::kNoId, ControlKind::Label, "Label", 60, 12, 30, 8},
            {kEdit, ControlKind::Edit, "start", 10, 30, 60, 14},
            {kCombo, ControlKind::ComboBox, "", 80, 30, 60, 80},
            {platform::kNoId, ControlKind::GroupBox, "Frame", 5, 50, 190, 60},
            {kList, ControlKind::ListBox, "", 10, 60, 120, 40},
            {kReadOnly, ControlKind::ReadOnlyEdit, "fixed", 140, 60, 40, 14},
        },
    };
    return dialogTemplate;
}

class RecordingDialog : public platform::Dialog {
public:
    explicit RecordingDialog(platform::Dialog* owner = nullptr,
                             const platform::DialogTemplate& dialogTemplate = TestTemplate())
        : platform::Dialog(dialogTemplate, owner), m_fillsCombo(&dialogTemplate == &TestTemplate())
    {
    }
    ~RecordingDialog() override { DestroyWindow(); }

    std::vector<int> commands;
    std::vector<int> sysCommands;
    std::vector<int> ticks;
    int initCalls = 0;
    int destroyCalls = 0;
    std::function<void()> onInit = [] {};
    std::function<void(int id)> onCommand = [](int) {};

protected:
    void OnInitDialog() override
    {
        ++initCalls;
        if (m_fillsCombo) {
            for (const char* entry : {"Data", "Remote"})
                ComboInsertString(kCombo, -1, entry);
            ComboSetCurSel(kCombo, 0);
        }
        onInit();
    }
    void OnCommand(int id) override
    {
        commands.push_back(id);
        onCommand(id);
        platform::Dialog::OnCommand(id);
    }
    void OnSysCommand(int command) override
    {
        sysCommands.push_back(command);
        platform::Dialog::OnSysCommand(command);
    }
    void OnTimer(int id) override { ticks.push_back(id); }
    void OnDestroy() override { ++destroyCalls; }

private:
    bool m_fillsCombo;
};

} // namespace test_window
