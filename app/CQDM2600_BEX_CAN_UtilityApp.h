// The application: names itself, carries the icon and version, runs the main window modally, and
// shows the traffic record's notices in a message box while it runs. One implementation per
// system (CQDM2600_BEX_CAN_UtilityApp_posix.cpp: a Qt application; _win32.cpp: the Win32 window's).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace record {
class TrafficRecorder;
}

class CQDM2600_BEX_CAN_UtilityApp {
public:
    // `toolkitArguments`: the program's name and the toolkit's own options (CommandLine::qtArguments).
    // `record`: the traffic record handed to the main window (--record), or none.
    CQDM2600_BEX_CAN_UtilityApp(const std::vector<std::string>& toolkitArguments, record::TrafficRecorder* record);
    // The record's notices stop here: they have no window to show in after it.
    ~CQDM2600_BEX_CAN_UtilityApp();
    CQDM2600_BEX_CAN_UtilityApp(const CQDM2600_BEX_CAN_UtilityApp&) = delete;
    CQDM2600_BEX_CAN_UtilityApp& operator=(const CQDM2600_BEX_CAN_UtilityApp&) = delete;

    // Runs the main window until it closes; returns the program's exit status.
    int Run();

private:
    struct Toolkit; // the toolkit's application object, where it has one
    record::TrafficRecorder* m_record;
    std::unique_ptr<Toolkit> m_toolkit;
};
