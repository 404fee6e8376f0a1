// The About box: template 100, shown modally from the system menu and closed by OK.
#pragma once

#include "platform/Dialog.h"

class CAboutDlg : public platform::Dialog {
public:
    explicit CAboutDlg(platform::Dialog* owner = nullptr);
    ~CAboutDlg() override;

protected:
    void OnInitDialog() override;
};
