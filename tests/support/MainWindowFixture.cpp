#include "tests/support/MainWindowFixture.h"

#include "res/resource.h"
#include "tests/support/WindowDriver.h"

MainWindowFixture::MainWindowFixture()
{
    platform::SetMessageBoxHook([this](const std::string&, const std::string& text) { boxes.push_back(text); });
}

MainWindowFixture::~MainWindowFixture()
{
    // A worker may be back in the fake's receive before the close sequence has told it to end: it
    // is freed first, so that the close sequence does not wait for it. The fake outlives the window.
    fake.Shutdown();
    window.reset();
    ExpectWorkersEnd(workers);
    platform::SetMessageBoxHook({});
}

void MainWindowFixture::CreateWindow()
{
    CreateWindow(fake.Api());
}

void MainWindowFixture::CreateWindow(const AdapterApi& api)
{
    window = std::make_unique<CQDM2600_BEX_CAN_UtilityDlg>(api);
    window->Create();
    KeepWorkers(*window, workers);
    // A change notice for each text set; a back end may also give one for the same text set again.
    // The window's close sequence sets it too, while the window is being destroyed.
    window->WhenItemTextChanges(IDC_EDIT_STATUS, [this, dialog = window.get()] {
        const std::string text = dialog->ItemText(IDC_EDIT_STATUS);
        if (text != (statuses.empty() ? std::string() : statuses.back()))
            statuses.push_back(text);
    });
}

void MainWindowFixture::Click(int id)
{
    ClickButton(*window, id);
}

void MainWindowFixture::OpenConnection()
{
    Click(IDC_BUTTON_OPEN);
    ASSERT_TRUE(window->IsItemEnabled(IDC_BUTTON_CLOSE));
    ASSERT_FALSE(window->IsItemEnabled(IDC_BUTTON_OPEN));
}

std::vector<std::string> MainWindowFixture::LogLines() const
{
    std::vector<std::string> lines;
    for (int i = 0; i < window->ListCount(IDC_LIST_LOG); ++i)
        lines.push_back(window->ListText(IDC_LIST_LOG, i));
    return lines;
}
