// The real main window on a scripted fake adapter, created and shown (offscreen), message boxes
// recorded instead of shown. Buttons are pressed with real mouse clicks, so a disabled button
// does nothing, as for a user. Every receive worker the window starts is kept, and waited for
// before the fake goes away.
#pragma once

#include "tests/support/FakeAdapter.h"
#include "tests/support/KeptWorkers.h"
#include "platform/widgets/Application.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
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
    void SetComboText(int id, const QString& text);
    void SelectCombo(int id, int index);
    QString Text(int id) const { return platform::FromControlText(window->ItemText(id)); }
    QStringList LogLines() const;

    FakeAdapter fake;
    std::unique_ptr<CQDM2600_BEX_CAN_UtilityDlg> window;
    QStringList boxes;    // texts of the message boxes shown
    QStringList statuses; // every text the status line took, in order
    Workers workers; // every worker started, in order
};
