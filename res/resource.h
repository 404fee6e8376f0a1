// Numeric IDs of the windows, controls, strings and icon.
#pragma once

#include "platform/Commands.h"

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_QDM2600_BEX_CAN_UTILITY_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;   // application icon

// Windows keeps the low four bits of a system command for itself and its own commands start at
// 0xF000, so an ID for the system menu has those bits clear and stays below that: 0x0010 does
// both.
inline constexpr int IDM_ABOUTBOX = 0x0010; // system command that opens the About box
inline constexpr int ID_HELP = platform::kCommandHelp; // the platform's standard Help command
// Taken from the platform layer, so the About box's OK button and the platform's OK command share
// one value.
inline constexpr int IDOK = platform::kCommandOk;

// Control IDs run from 1000 to 1036 without a gap, so a new control starts at 1037.
inline constexpr int IDC_COMBO_CHANNEL = 1000;
inline constexpr int IDC_BUTTON_OPEN = 1001;
inline constexpr int IDC_BUTTON_CLOSE = 1002;
inline constexpr int IDC_COMBO_SPEED = 1003;
inline constexpr int IDC_BUTTON_SET_SPEED = 1004;
inline constexpr int IDC_BUTTON_STOP_TRANSMIT = 1005;
inline constexpr int IDC_BUTTON_CLEAR_FIFO = 1006;
inline constexpr int IDC_BUTTON_ERROR_CODE = 1007;
inline constexpr int IDC_COMBO_FILTER_NUMBER = 1008;
inline constexpr int IDC_COMBO_FILTER_RTR = 1009;
inline constexpr int IDC_COMBO_FILTER_IDE = 1010;
inline constexpr int IDC_COMBO_FILTER_ACTIVATION = 1011;
inline constexpr int IDC_EDIT_FILTER_ID = 1012;
inline constexpr int IDC_EDIT_TOTAL_SEND = 1013;
inline constexpr int IDC_EDIT_FILTER_MASK = 1014;
inline constexpr int IDC_EDIT_TOTAL_SEND_ERROR = 1015;
inline constexpr int IDC_BUTTON_SET_FILTER = 1016;
inline constexpr int IDC_EDIT_MESSAGE_ID = 1017;
inline constexpr int IDC_COMBO_MESSAGE_IDE = 1018;
inline constexpr int IDC_COMBO_MESSAGE_RTR = 1019;
inline constexpr int IDC_COMBO_MESSAGE_DLC = 1020;
// The window template reaches byte i as IDC_EDIT_DATA0 + i, so the eight IDs must stay
// consecutive; 1022 to 1027 are taken though they have no names.
inline constexpr int IDC_EDIT_DATA0 = 1021;     // data bytes 0 to 7 are 1021 to 1028
inline constexpr int IDC_EDIT_DATA7 = 1028;
inline constexpr int IDC_BUTTON_SEND = 1029;
inline constexpr int IDC_EDIT_PERIOD = 1030;
inline constexpr int IDC_BUTTON_AUTO_SEND = 1031;
inline constexpr int IDC_EDIT_STATUS = 1032;
inline constexpr int IDC_LIST_LOG = 1033;
inline constexpr int IDC_EDIT_TOTAL_RECEIVE = 1034;
inline constexpr int IDC_BUTTON_CLEAR = 1035;
inline constexpr int IDC_EDIT_FW_VERSION = 1036;

inline constexpr int kAutoSendTimerId = 1;
