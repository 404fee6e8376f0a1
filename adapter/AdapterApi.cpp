/*
 * Binds the linked adapter functions into one constant table, filled by position, so the
 * initialisers must keep the order of the struct's fields.
 */
#include "adapter/AdapterApi.h"

const AdapterApi& LinkedAdapterApi()
{
    static const AdapterApi api{
        CAN_Get_DLL_Version, CAN_Connect,           CAN_Disconnect,
        CAN_ReadFWVersion,   CAN_Receive_Block,     CAN_SetCANSendMessage,
        CAN_SetCANSpeed,     CAN_SetCANFilter,      CAN_SetCANStopTransmit,
        CAN_SetCANClearReceiveFIFO, CAN_GetCANErrorCode,
    };
    return api;
}
