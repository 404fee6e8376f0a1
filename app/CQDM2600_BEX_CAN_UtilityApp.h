// The application: names itself, carries the icon and version, and runs the main window modally.
#pragma once

#include "platform/widgets/Application.h"

namespace record {
class TrafficSink;
}

class CQDM2600_BEX_CAN_UtilityApp : public platform::Application {
    Q_OBJECT
public:
    // `record`: the traffic record handed to the main window (--record), or none.
    CQDM2600_BEX_CAN_UtilityApp(int& argc, char** argv, record::TrafficSink* record = nullptr);
    ~CQDM2600_BEX_CAN_UtilityApp() override;

protected:
    void InitInstance() override;

private:
    record::TrafficSink* m_record;
};
