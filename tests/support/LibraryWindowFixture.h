// The real main window on the real adapter library, on the bus each test names: the variable
// restored, and every receive worker the window started waited for once the window has gone.
#pragma once

#include "tests/adapterlib/support/BusVariableGuard.h"
#include "tests/support/KeptWorkers.h"
#include "record/TrafficSink.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class LibraryWindowFixture : public ::testing::Test {
protected:
    // The window goes (running its close sequence), then its workers must end.
    void TearDown() override;

    // Sets QDM2600_BEX_CAN_BUS to `bus`, then creates and shows the window.
    void CreateWindow(const std::string& bus);
    // The same, then Open, which must connect.
    void Open(const std::string& bus);

    QString Status() const;
    QString LastLogLine() const;

    BusVariableGuard busVariable;
    record::TrafficSink* record = nullptr; // handed to the window CreateWindow makes
    std::unique_ptr<CQDM2600_BEX_CAN_UtilityDlg> window;
    Workers workers;
};
