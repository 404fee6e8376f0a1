// The adapter library's C interface: the 11 functions the utility calls and the two
// 20-byte records it exchanges with them. Shared by the utility and by our library.
//
// Every function returns 1 on success. CAN_SetCANSendMessage also gives
// 0 failed, 2 still pending, 3 no free transmit mailbox; any other value means not sent.
// Pointer arguments point to caller-owned storage used only during the call.
// Valid C (C11 and later) as well as C++.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#endif

#if defined(QDM2600_BEX_CAN_BUILDING_LIBRARY) && defined(_WIN32)
#define QDM2600_BEX_CAN_API extern "C"  // exported by name through QDM2600_BEX_CAN.def
#elif defined(QDM2600_BEX_CAN_BUILDING_LIBRARY)
#define QDM2600_BEX_CAN_API extern "C" __attribute__((visibility("default")))
#elif defined(__cplusplus)
#define QDM2600_BEX_CAN_API extern "C"
#else
#define QDM2600_BEX_CAN_API extern
#endif

#ifndef __cplusplus
typedef struct CAN_Message CAN_Message;
typedef struct CAN_Filter CAN_Filter;
#endif

// One CAN frame. Little-endian, natural alignment, 20 bytes.
struct CAN_Message {
    uint16_t IDE;      // 0 standard (11-bit ID), 1 extended (29-bit ID)
    uint16_t gap;      // alignment gap, zero in every record we build
    uint32_t ID;
    uint16_t DLC;      // 0 to 8; a received record may carry more, only 8 bytes are ever read
    uint8_t Data[8];
    uint16_t RTR;      // 0 data frame, 1 remote frame
};

// One acceptance-filter slot setting. Little-endian, natural alignment, 20 bytes.
struct CAN_Filter {
    uint16_t Number;     // slot 0 to 13
    uint16_t gap1;
    uint32_t ID;
    uint32_t MaskID;
    uint16_t RTR;        // 0 data frames, 1 remote frames
    uint16_t IDE;        // 0 standard, 1 extended
    uint16_t Activation; // 0 disable the slot, 1 enable it
    uint16_t gap2;
};

static_assert(sizeof(CAN_Message) == 20, "CAN_Message is 20 bytes");
static_assert(offsetof(CAN_Message, IDE) == 0, "CAN_Message.IDE at byte 0");
static_assert(offsetof(CAN_Message, gap) == 2, "CAN_Message.gap at byte 2");
static_assert(offsetof(CAN_Message, ID) == 4, "CAN_Message.ID at byte 4");
static_assert(offsetof(CAN_Message, DLC) == 8, "CAN_Message.DLC at byte 8");
static_assert(offsetof(CAN_Message, Data) == 10, "CAN_Message.Data at byte 10");
static_assert(offsetof(CAN_Message, RTR) == 18, "CAN_Message.RTR at byte 18");

static_assert(sizeof(CAN_Filter) == 20, "CAN_Filter is 20 bytes");
static_assert(offsetof(CAN_Filter, Number) == 0, "CAN_Filter.Number at byte 0");
static_assert(offsetof(CAN_Filter, gap1) == 2, "CAN_Filter.gap1 at byte 2");
static_assert(offsetof(CAN_Filter, ID) == 4, "CAN_Filter.ID at byte 4");
static_assert(offsetof(CAN_Filter, MaskID) == 8, "CAN_Filter.MaskID at byte 8");
static_assert(offsetof(CAN_Filter, RTR) == 12, "CAN_Filter.RTR at byte 12");
static_assert(offsetof(CAN_Filter, IDE) == 14, "CAN_Filter.IDE at byte 14");
static_assert(offsetof(CAN_Filter, Activation) == 16, "CAN_Filter.Activation at byte 16");
static_assert(offsetof(CAN_Filter, gap2) == 18, "CAN_Filter.gap2 at byte 18");

// Channel codes for CAN_Connect.
#ifdef __cplusplus
inline constexpr int kChannelCan1 = 4;
inline constexpr int kChannelCan2 = 6;
#else
enum { kChannelCan1 = 4, kChannelCan2 = 6 };
#endif

QDM2600_BEX_CAN_API int CAN_Get_DLL_Version(int* major, int* minor);
QDM2600_BEX_CAN_API int CAN_Connect(int channel);
QDM2600_BEX_CAN_API int CAN_Disconnect(void);
QDM2600_BEX_CAN_API int CAN_ReadFWVersion(uint8_t* version);
QDM2600_BEX_CAN_API int CAN_Receive_Block(CAN_Message* message);
QDM2600_BEX_CAN_API int CAN_SetCANSendMessage(const CAN_Message* message);
QDM2600_BEX_CAN_API int CAN_SetCANSpeed(unsigned int code);
QDM2600_BEX_CAN_API int CAN_SetCANFilter(const CAN_Filter* filter);
QDM2600_BEX_CAN_API int CAN_SetCANStopTransmit(void);
QDM2600_BEX_CAN_API int CAN_SetCANClearReceiveFIFO(void);
QDM2600_BEX_CAN_API int CAN_GetCANErrorCode(uint8_t* code);
