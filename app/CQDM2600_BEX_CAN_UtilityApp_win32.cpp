#include "app/CQDM2600_BEX_CAN_UtilityApp.h"

#include "record/TrafficRecorder.h"
#include "res/ResourceNames.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <windows.h>

// The Win32 window needs no application object: its names, icon and version are in the program's
// resources.
struct CQDM2600_BEX_CAN_UtilityApp::Toolkit {};

CQDM2600_BEX_CAN_UtilityApp::CQDM2600_BEX_CAN_UtilityApp(const std::vector<std::string>&,
                                                         record::TrafficRecorder* record)
    : m_record(record)
{
    if (m_record != nullptr) {
        // A message box of its own: it needs no window thread.
        m_record->SetNoticeHandler([](const std::string& message) {
            MessageBoxA(nullptr, message.c_str(), kProgramFileName, MB_OK);
        });
    }
}

CQDM2600_BEX_CAN_UtilityApp::~CQDM2600_BEX_CAN_UtilityApp()
{
    if (m_record != nullptr)
        m_record->SetNoticeHandler({});
}

int CQDM2600_BEX_CAN_UtilityApp::Run()
{
    CQDM2600_BEX_CAN_UtilityDlg dialog(LinkedAdapterApi(), m_record);
    dialog.DoModal();
    return 0;
}
