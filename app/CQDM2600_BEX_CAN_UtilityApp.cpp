/*
 * Gives the application its name, version, icon and control style on construction; InitInstance()
 * then runs the main dialog until it is closed.
 */
#include "app/CQDM2600_BEX_CAN_UtilityApp.h"

#include "res/Resources.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <QStyleFactory>

CQDM2600_BEX_CAN_UtilityApp::CQDM2600_BEX_CAN_UtilityApp(int& argc, char** argv, record::TrafficSink* record)
    : platform::Application(argc, argv), m_record(record)
{
    setApplicationName(QString::fromLatin1(kProgramFileName));
    setApplicationVersion(QString::fromLatin1(kProductVersion));
    setDesktopFileName(QString::fromLatin1(kProgramFileName));
    setWindowIcon(ApplicationIcon());
    // The controls keep the classic look.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        setStyle(classic);
}

CQDM2600_BEX_CAN_UtilityApp::~CQDM2600_BEX_CAN_UtilityApp() = default;

void CQDM2600_BEX_CAN_UtilityApp::InitInstance()
{
    SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    // m_record is passed on but not owned here, so it must stay valid until DoModal() returns.
    CQDM2600_BEX_CAN_UtilityDlg dialog(LinkedAdapterApi(), m_record);
    dialog.DoModal();
}
