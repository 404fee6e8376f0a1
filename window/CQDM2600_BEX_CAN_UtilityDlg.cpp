#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include "display/ButtonStates.h"
#include "display/TrafficLines.h"
#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "window/BackEnd.h"
#include "window/CAboutDlg.h"
#include "window/ComboEntries.h"

#include <array>

namespace {
constexpr std::array<const char*, 8> kDataDefaults{"19", "20", "3A", "4B", "5C", "6D", "7E", "8F"};
} // namespace

CQDM2600_BEX_CAN_UtilityDlg::CQDM2600_BEX_CAN_UtilityDlg(const AdapterApi& api, record::TrafficSink* record)
    : platform::Dialog(MainWindowTemplate()),
      m_api(api),
      m_turn(*this, [this] { m_display.SetStatus(kNoAnswerText); }),
      m_display(*this, m_turn.HandOff(), record),
      m_connection(*this, m_display, m_turn, api),
      m_sender(*this, m_display, m_turn, api),
      m_settings(*this, m_display, m_turn, api)
{
}

CQDM2600_BEX_CAN_UtilityDlg::~CQDM2600_BEX_CAN_UtilityDlg()
{
    DestroyWindow();
}

void CQDM2600_BEX_CAN_UtilityDlg::OnInitDialog()
{
    m_display.BeginRecord(); // the program is sure to run now
    const std::string aboutMenuText = LoadStringResource(IDS_ABOUTBOX);
    if (!aboutMenuText.empty()) {
        AppendSystemMenuItem(IDM_ABOUTBOX, {}); // separator
        AppendSystemMenuItem(IDM_ABOUTBOX, aboutMenuText);
    }
    SetIcon(IDR_MAINFRAME);

    for (int comboId : {IDC_COMBO_CHANNEL, IDC_COMBO_SPEED, IDC_COMBO_MESSAGE_IDE, IDC_COMBO_MESSAGE_RTR, IDC_COMBO_MESSAGE_DLC})
        FillCombo(comboId);
    SetItemText(IDC_EDIT_MESSAGE_ID, "7FF");
    for (int i = 0; i < static_cast<int>(kDataDefaults.size()); ++i)
        SetItemText(IDC_EDIT_DATA0 + i, kDataDefaults[static_cast<std::size_t>(i)]);
    for (int comboId : {IDC_COMBO_FILTER_NUMBER, IDC_COMBO_FILTER_RTR, IDC_COMBO_FILTER_IDE, IDC_COMBO_FILTER_ACTIVATION})
        FillCombo(comboId);
    SetItemText(IDC_EDIT_FILTER_ID, "00000000");
    SetItemText(IDC_EDIT_FILTER_MASK, "00000000");
    SetItemText(IDC_EDIT_PERIOD, "1000");

    m_display.ResetCounters();

    struct Version {
        int major;
        int minor;
    };
    m_turn.Call<Version>(
        [api = m_api] {
            Version version{0, 0};
            api.Get_DLL_Version(&version.major, &version.minor);
            return version;
        },
        [this](Version version) {
            m_display.AppendLogLine(DllVersionLine(version.major, version.minor));
            if (version.major != 1 || version.minor != 3)
                MessageBox("Version of QDM2600_BEX_CAN.dll must be 1.3!!!");
        });

    EnterDisconnectedState(*this);
}

void CQDM2600_BEX_CAN_UtilityDlg::FillCombo(int comboId)
{
    const ComboEntries& combo = ComboEntriesOf(comboId);
    ComboResetContent(comboId);
    for (std::size_t index = 0; index < combo.entries.size(); ++index)
        ComboInsertString(comboId, static_cast<int>(index), combo.entries[index]);
    ComboSetCurSel(comboId, combo.defaultIndex);
}

void CQDM2600_BEX_CAN_UtilityDlg::OnCommand(int id)
{
    // These wait for an Auto Send tick inside the library on their own, never longer than Close
    // does; the About box is modal, and ticks go on while it is open.
    const auto deadline = Connection::Clock::now() + Connection::kCloseWait;
    switch (id) {
    case IDC_BUTTON_CLOSE:
        m_sender.StopAutoSend(deadline);
        m_connection.Close(deadline);
        return;
    case IDC_BUTTON_AUTO_SEND:
        if (m_sender.AutoSendActive()) {
            m_sender.StopAutoSend(deadline);
            return;
        }
        break;
    // There is no help file: Help shows what the program is.
    case ID_HELP: ShowAboutBox(); return;
    default: break;
    }
    // Every other action acts after what the window was handed before it, and never beside a
    // tick's library call. OK and Cancel, which close the window, call nothing there: they end
    // the program even while a call does not answer.
    const auto action = m_turn.BeginUserAction(id != platform::kCommandOk && id != platform::kCommandCancel);
    switch (id) {
    case IDC_BUTTON_OPEN: m_connection.Open(); break;
    case IDC_BUTTON_SEND: m_sender.SendFrame(); break;
    case IDC_BUTTON_AUTO_SEND: m_sender.StartAutoSend(); break;
    case IDC_BUTTON_SET_SPEED: m_settings.SetBitRate(); break;
    case IDC_BUTTON_SET_FILTER: m_settings.SetFilter(); break;
    case IDC_BUTTON_STOP_TRANSMIT: m_settings.StopTransmit(); break;
    case IDC_BUTTON_CLEAR_FIFO: m_settings.ClearReceiveFifo(); break;
    case IDC_BUTTON_ERROR_CODE: m_settings.GetErrorCode(); break;
    case IDC_BUTTON_CLEAR: m_display.Clear(); break;
    default: platform::Dialog::OnCommand(id); break;
    }
}

// The low four bits of a system command are the platform's own.
void CQDM2600_BEX_CAN_UtilityDlg::OnSysCommand(int command)
{
    if ((command & 0xFFF0) == IDM_ABOUTBOX)
        ShowAboutBox();
    else
        platform::Dialog::OnSysCommand(command);
}

void CQDM2600_BEX_CAN_UtilityDlg::OnTimer(int id)
{
    if (id == kAutoSendTimerId) {
        const auto action = m_turn.BeginUserAction();
        m_sender.SendFrame();
    }
    platform::Dialog::OnTimer(id);
}

void CQDM2600_BEX_CAN_UtilityDlg::OnDestroy()
{
    // What came before the window closed is still shown, and recorded.
    m_turn.ApplyPending();
    m_turn.WindowGone();
    const auto deadline = Connection::Clock::now() + Connection::kCloseWait;
    m_sender.StopAutoSend(deadline);
    m_connection.OnWindowDestroyed(deadline);
}

void CQDM2600_BEX_CAN_UtilityDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.DoModal();
}
