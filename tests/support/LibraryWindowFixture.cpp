/*
 * Builds the main window on the linked adapter library for a named bus, and tears it down before
 * waiting for its workers.
 */
#include "tests/support/LibraryWindowFixture.h"

#include "adapter/AdapterApi.h"
#include "platform/widgets/Application.h"
#include "res/resource.h"

void LibraryWindowFixture::TearDown()
{
    // Destroyed first, since the wait below is for workers whose window has gone.
    window.reset();
    ExpectWorkersEnd(workers);
}

void LibraryWindowFixture::CreateWindow(const std::string& bus)
{
    busVariable.set(bus);
    window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(LinkedAdapterApi(), record);
    // Must come before Open is pressed, or that connection's worker would not be in the list.
    KeepWorkers(*window, workers);
    window->Create();
}

void LibraryWindowFixture::Open(const std::string& bus)
{
    CreateWindow(bus);
    window->Command(IDC_BUTTON_OPEN);
    ASSERT_EQ(Status(), "Connect to CAN BUS device success.");
}

QString LibraryWindowFixture::Status() const
{
    return platform::FromControlText(window->ItemText(IDC_EDIT_STATUS));
}

QString LibraryWindowFixture::LastLogLine() const
{
    return platform::FromControlText(window->ListText(IDC_LIST_LOG, window->ListCount(IDC_LIST_LOG) - 1));
}
