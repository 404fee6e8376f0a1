/*
 * A template-built dialog that destroys its window while its own overrides still apply.
 */
#include "window/CAboutDlg.h"

#include "res/DialogTemplates.h"

CAboutDlg::CAboutDlg(platform::Dialog* owner) : platform::Dialog(AboutBoxTemplate(), owner) {}

void CAboutDlg::OnInitDialog() { ShowApplicationIcon(*this); }

CAboutDlg::~CAboutDlg()
{
    DestroyWindow();
}
