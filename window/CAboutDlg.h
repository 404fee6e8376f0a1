// The About box: template 100, shown modally from the system menu and closed by OK.
#pragma once

#include "platform/widgets/Dialog.h"

class CAboutDlg : public platform::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
};
