// The main window: template 102, its controls filled at initialisation, and its event table
// routing each button, the periodic-send timer and the window's destruction to its handler.
#pragma once

#include "adapter/AdapterApi.h"
#include "connection/Connection.h"
#include "display/TrafficDisplay.h"
#include "platform/Dialog.h"
#include "settings/AdapterSettings.h"
#include "traffic/FrameSender.h"
#include "turn/WindowTurn.h"

class CQDM2600_BEX_CAN_UtilityDlg : public platform::Dialog {
public:
    // `record`: the traffic record the window's frames go to (--record), or none.
    explicit CQDM2600_BEX_CAN_UtilityDlg(const AdapterApi& api = LinkedAdapterApi(), record::TrafficSink* record = nullptr);
    ~CQDM2600_BEX_CAN_UtilityDlg() override;

    TrafficDisplay& Display() { return m_display; }
    WindowTurn& Turn() { return m_turn; }
    Connection& ConnectionControl() { return m_connection; }
    FrameSender& Sender() { return m_sender; }

protected:
    void OnInitDialog() override;
    void OnCommand(int id) override;
    void OnSysCommand(int command) override;
    void OnTimer(int id) override;
    void OnDestroy() override;

private:
    void FillCombo(int comboId);
    void ShowAboutBox();

    const AdapterApi& m_api;
    WindowTurn m_turn; // before the display, whose frames come through its hand-off
    TrafficDisplay m_display;
    Connection m_connection;
    FrameSender m_sender;
    AdapterSettings m_settings;
};
