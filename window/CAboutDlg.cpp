#include "window/CAboutDlg.h"

#include "res/DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : platform::Dialog(AboutBoxTemplate(), parent) {}

CAboutDlg::~CAboutDlg()
{
    DestroyWindow();
}
