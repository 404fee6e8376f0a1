#include "app/CQDM2600_BEX_CAN_UtilityApp.h"

int main(int argc, char** argv)
{
    CQDM2600_BEX_CAN_UtilityApp app(argc, argv);
    return app.Run();
}
