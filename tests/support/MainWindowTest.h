// The main window right after start, as MainWindowFixture gives it, with each message box's
// caption and the log's length when it showed; modal windows (the About box) are observed instead
// of run: each is ended at once and its caption recorded. The same on both window back ends.
#pragma once

#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/WindowDriver.h"

#include <string>
#include <vector>

// Every control with an ID, in the order of the table (which is the tab order).
inline const std::vector<int> kTabOrder{
    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1014, 1016, 1017, 1018, 1019,
    1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1013, 1015, 1034, 1035, 1036,
};
// The controls usable only while connected.
inline const std::vector<int> kConnectionBound{1002, 1004, 1005, 1006, 1007, 1016, 1029, 1031};

class MainWindowTest : public MainWindowFixture {
protected:
    struct Box {
        std::string caption;
        std::string text;
        int logLinesWhenShown;
    };

    MainWindowTest()
    {
        platform::SetMessageBoxHook([this](const std::string& caption, const std::string& text) {
            shownBoxes.push_back({caption, text, window ? window->ListCount(IDC_LIST_LOG) : -1});
        });
        platform::Dialog::SetModalLoopHook([this](platform::Dialog& shown) {
            modalWindows.push_back(Caption(shown));
            shown.EndDialog(platform::kCommandOk);
        });
    }
    ~MainWindowTest() override { platform::Dialog::SetModalLoopHook({}); }

    std::vector<Box> shownBoxes;
    std::vector<std::string> modalWindows; // captions
};
