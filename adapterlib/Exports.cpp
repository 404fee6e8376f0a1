// The library's exported C functions. Placeholder until the device model lands: only the version
// is real, every other call answers "not connected".
#include "adapter/QDM2600_BEX_CAN.h"

QDM2600_BEX_CAN_API int CAN_Get_DLL_Version(int* major, int* minor)
{
    if (major == nullptr || minor == nullptr)
        return 0;
    *major = 1;
    *minor = 3;
    return 1;
}

QDM2600_BEX_CAN_API int CAN_Connect(int) { return 0; }
QDM2600_BEX_CAN_API int CAN_Disconnect(void) { return 1; }
QDM2600_BEX_CAN_API int CAN_ReadFWVersion(uint8_t*) { return 0; }
QDM2600_BEX_CAN_API int CAN_Receive_Block(CAN_Message*) { return 0; }
QDM2600_BEX_CAN_API int CAN_SetCANSendMessage(const CAN_Message*) { return 0; }
QDM2600_BEX_CAN_API int CAN_SetCANSpeed(unsigned int) { return 0; }
QDM2600_BEX_CAN_API int CAN_SetCANFilter(const CAN_Filter*) { return 0; }
QDM2600_BEX_CAN_API int CAN_SetCANStopTransmit(void) { return 0; }
QDM2600_BEX_CAN_API int CAN_SetCANClearReceiveFIFO(void) { return 0; }
QDM2600_BEX_CAN_API int CAN_GetCANErrorCode(uint8_t*) { return 0; }
