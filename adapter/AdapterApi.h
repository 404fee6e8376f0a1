// The utility's only way to the adapter library: a table of the 11 functions.
// The window takes a table, so tests can hand it a scripted fake.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"

struct AdapterApi {
    int (*Get_DLL_Version)(int* major, int* minor);
    int (*Connect)(int channel);
    int (*Disconnect)();
    int (*ReadFWVersion)(uint8_t* version);
    int (*Receive_Block)(CAN_Message* message);
    int (*SetCANSendMessage)(const CAN_Message* message);
    int (*SetCANSpeed)(unsigned int code);
    int (*SetCANFilter)(const CAN_Filter* filter);
    int (*SetCANStopTransmit)();
    int (*SetCANClearReceiveFIFO)();
    int (*GetCANErrorCode)(uint8_t* code);
};

// The table bound to the library the program is linked against.
const AdapterApi& LinkedAdapterApi();
