// The real main window on a scripted fake adapter, created and shown, message boxes recorded
// instead of shown. Buttons are pressed with a user's clicks (tests/support/WindowDriver.h), so a
// disabled button does nothing, as for a user. Every receive worker the window starts is kept,
// and waited for before the fake goes away. The same on both window back ends.
#pragma once

#include "tests/support/FakeAdapter.h"
#include "tests/support/KeptWorkers.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture();
    ~MainWindowFixture() override;

    // Creates and shows the window on the fake (or on `api`); tests may script the fake first.
    void CreateWindow();
    void CreateWindow(const AdapterApi& api);
    void Click(int id);
    // Clicks Open and expects the connected state.
    void OpenConnection();
    // Sets an editable combo's text; text that is no entry leaves no entry selected.
    void SetComboText(int id, const std::string& text) { window->SetItemText(id, text); }
    void SelectCombo(int id, int index) { window->ComboSetCurSel(id, index); }
    std::string Text(int id) const { return window->ItemText(id); }
    std::vector<std::string> LogLines() const;

    FakeAdapter fake;
    std::unique_ptr<CQDM2600_BEX_CAN_UtilityDlg> window;
    std::vector<std::string> boxes;    // texts of the message boxes shown
    std::vector<std::string> statuses; // every text the status line took, in order
    Workers workers; // every worker started, in order
};

// True when `text` contains `part`.
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
