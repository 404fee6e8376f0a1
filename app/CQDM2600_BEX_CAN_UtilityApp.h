// The application: names itself, carries the icon and version, and runs the main window modally.
#pragma once

#include "platform/widgets/Application.h"

class CQDM2600_BEX_CAN_UtilityApp : public platform::Application {
    Q_OBJECT
public:
    CQDM2600_BEX_CAN_UtilityApp(int& argc, char** argv);
    ~CQDM2600_BEX_CAN_UtilityApp() override;

protected:
    void InitInstance() override;
};
