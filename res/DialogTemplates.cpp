/*
 * Describes the main window and the About box as data: each function fills one constant table with
 * the window's ID, title, size, font and title-bar options, then a row for each control. Nothing
 * here opens a window or reacts to a button; the code that builds the window reads the table, and
 * the IDs in its rows are the ones other code uses to read and fill the controls. A table is built
 * on the first call of its function and handed out by reference after that, so callers share it
 * and cannot change it.
 */
#include "res/DialogTemplates.h"

#include "res/ResourceNames.h"
#include "res/resource.h"

using platform::ControlKind;
using platform::kNoId;

namespace {
// On Windows this is a logical font name that the system maps to an installed face, not a face in
// itself.
constexpr const char* kDialogFont = "MS Shell Dlg";
// Both templates take this size. In Windows dialog templates positions and sizes are in units
// derived from the font, so a change there rescales the whole layout.
constexpr int kDialogFontPoints = 8;
} // namespace

// Controls in tab order, then the labels and frames. Edits start empty, but for the counters:
// the window fills them.
const platform::DialogTemplate& MainWindowTemplate()
{
    // A row gives ID, kind, text, then left, top, width and height, so Open, at 59 and 37 wide,
    // ends at 96, 5 before Close at 101. The data edits step by 20 in position and by 1 in ID:
    // byte 7 sits at 122 + 7 * 20 = 262 with ID 1021 + 7 = 1028. Combo box heights of 50 and 150
    // reach over the rows below because, as in Windows dialog templates, they take in the
    // dropped-down list. Labels and frames carry kNoId, so no code can find them by ID.
    static const platform::DialogTemplate main{
        IDD_QDM2600_BEX_CAN_UTILITY_DIALOG, "QDM2600_BEX_CAN_Utility", 450, 282, kDialogFont, kDialogFontPoints,
        /*minimizeBox*/ true, /*ownTaskbarButton*/ true,
        {
            {IDC_COMBO_CHANNEL, ControlKind::ComboBox, "", 7, 9, 46, 150},
            {IDC_BUTTON_OPEN, ControlKind::PushButton, "Open", 59, 7, 37, 18},
            {IDC_BUTTON_CLOSE, ControlKind::PushButton, "Close", 101, 7, 37, 18},
            {IDC_COMBO_SPEED, ControlKind::ComboBox, "", 52, 33, 58, 150},
            {IDC_BUTTON_SET_SPEED, ControlKind::PushButton, "Set", 115, 30, 36, 19},
            {IDC_BUTTON_STOP_TRANSMIT, ControlKind::PushButton, "Stop Transmit", 219, 30, 58, 19},
            {IDC_BUTTON_CLEAR_FIFO, ControlKind::PushButton, "Clear receive FIFO", 282, 30, 75, 19},
            {IDC_BUTTON_ERROR_CODE, ControlKind::PushButton, "Get CAN error code", 362, 30, 76, 19},
            {IDC_COMBO_FILTER_NUMBER, ControlKind::ComboBox, "", 40, 67, 25, 150},
            {IDC_COMBO_FILTER_RTR, ControlKind::ComboBox, "", 222, 67, 33, 50},
            {IDC_COMBO_FILTER_IDE, ControlKind::ComboBox, "", 276, 67, 50, 50},
            {IDC_COMBO_FILTER_ACTIVATION, ControlKind::ComboBox, "", 368, 67, 39, 50},
            {IDC_EDIT_FILTER_ID, ControlKind::Edit, "", 82, 67, 41, 14},
            {IDC_EDIT_FILTER_MASK, ControlKind::Edit, "", 158, 67, 41, 14},
            {IDC_BUTTON_SET_FILTER, ControlKind::PushButton, "Set", 412, 59, 28, 28},
            {IDC_EDIT_MESSAGE_ID, ControlKind::Edit, "", 23, 107, 46, 14},
            {IDC_COMBO_MESSAGE_IDE, ControlKind::ComboBox, "", 101, 107, 90, 50},
            {IDC_COMBO_MESSAGE_RTR, ControlKind::ComboBox, "", 221, 107, 41, 50},
            {IDC_COMBO_MESSAGE_DLC, ControlKind::ComboBox, "", 28, 126, 22, 150},
            {IDC_EDIT_DATA0 + 0, ControlKind::Edit, "", 122, 126, 15, 14},
            {IDC_EDIT_DATA0 + 1, ControlKind::Edit, "", 142, 126, 15, 14},
            {IDC_EDIT_DATA0 + 2, ControlKind::Edit, "", 162, 126, 15, 14},
            {IDC_EDIT_DATA0 + 3, ControlKind::Edit, "", 182, 126, 15, 14},
            {IDC_EDIT_DATA0 + 4, ControlKind::Edit, "", 202, 126, 15, 14},
            {IDC_EDIT_DATA0 + 5, ControlKind::Edit, "", 222, 126, 15, 14},
            {IDC_EDIT_DATA0 + 6, ControlKind::Edit, "", 242, 126, 15, 14},
            {IDC_EDIT_DATA0 + 7, ControlKind::Edit, "", 262, 126, 15, 14},
            {IDC_BUTTON_SEND, ControlKind::PushButton, "Send", 281, 105, 35, 35},
            {IDC_EDIT_PERIOD, ControlKind::Edit, "", 336, 115, 34, 14},
            {IDC_BUTTON_AUTO_SEND, ControlKind::PushButton, "Auto Send", 390, 106, 46, 32},
            {IDC_EDIT_STATUS, ControlKind::Edit, "", 7, 262, 368, 14},
            {IDC_LIST_LOG, ControlKind::ListBox, "", 7, 149, 368, 109},
            {IDC_EDIT_TOTAL_SEND, ControlKind::Edit, "0", 380, 164, 63, 14},
            {IDC_EDIT_TOTAL_SEND_ERROR, ControlKind::Edit, "0", 380, 196, 63, 14},
            {IDC_EDIT_TOTAL_RECEIVE, ControlKind::Edit, "0", 380, 228, 63, 14},
            {IDC_BUTTON_CLEAR, ControlKind::PushButton, "Clear", 385, 248, 53, 28},
            {IDC_EDIT_FW_VERSION, ControlKind::ReadOnlyEdit, "", 219, 8, 20, 14},

            {kNoId, ControlKind::Label, "CAN Speed ", 11, 35, 39, 8},
            {kNoId, ControlKind::Label, "Number", 11, 69, 26, 8},
            {kNoId, ControlKind::Label, "ID", 70, 69, 8, 8},
            {kNoId, ControlKind::Label, "Mask ID", 128, 69, 26, 8},
            {kNoId, ControlKind::Label, "RTR", 204, 69, 14, 8},
            {kNoId, ControlKind::Label, "IDE", 260, 69, 12, 8},
            {kNoId, ControlKind::Label, "Activation", 331, 69, 33, 8},
            {kNoId, ControlKind::Label, "ID", 12, 109, 8, 8},
            {kNoId, ControlKind::Label, "IDE", 85, 109, 12, 8},
            {kNoId, ControlKind::Label, "RTR", 203, 109, 14, 8},
            {kNoId, ControlKind::Label, "DLC", 12, 128, 14, 8},
            {kNoId, ControlKind::Label, "Data (0x00 ~ 0xFF)", 55, 128, 65, 8},
            {kNoId, ControlKind::Label, "ms", 376, 118, 10, 8},
            {kNoId, ControlKind::Label, "Total Send :", 380, 152, 40, 8},
            {kNoId, ControlKind::Label, "Total Send (Error) :", 380, 184, 63, 8},
            {kNoId, ControlKind::Label, "Total Receive :", 380, 216, 49, 8},
            {kNoId, ControlKind::Label, "Firmware ver :", 168, 10, 48, 8},
            {kNoId, ControlKind::GroupBox, "Filter", 7, 51, 436, 40},
            {kNoId, ControlKind::GroupBox, "Message", 7, 95, 313, 49},
            {kNoId, ControlKind::GroupBox, "Auto Send Message", 325, 95, 118, 49},
        },
    };
    return main;
}

const platform::DialogTemplate& AboutBoxTemplate()
{
    // The icon row's text is the resource path of the image, not a caption. OK is the one control
    // with an ID of its own here, and the default button.
    static const platform::DialogTemplate about{
        IDD_ABOUTBOX, "About QDM2600_BEX_CAN_Utility", 194, 62, kDialogFont, kDialogFontPoints,
        /*minimizeBox*/ false, /*ownTaskbarButton*/ false,
        {
            {kNoId, ControlKind::Icon, kApplicationIconResource, 14, 14, 21, 20},
            {kNoId, ControlKind::Label, "QDM2600_BEX_CAN_Utility, Version 1.0 x64", 42, 14, 141, 8},
            {kNoId, ControlKind::Label, "Exercises a CAN bus adapter", 42, 26, 114, 8},
            {IDOK, ControlKind::DefPushButton, "OK", 137, 41, 50, 14},
        },
    };
    return about;
}
