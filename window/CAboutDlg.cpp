/*
 * Builds the About box from its dialog template and gives it the program's icon.
 */
#include "window/CAboutDlg.h"

#include "res/DialogTemplates.h"
#include "res/resource.h"

CAboutDlg::CAboutDlg(platform::Dialog* owner) : platform::Dialog(AboutBoxTemplate(), owner) {}

void CAboutDlg::OnInitDialog() { SetIcon(IDR_MAINFRAME); }

CAboutDlg::~CAboutDlg()
{
    // Done here, while virtual calls still reach this class's overrides.
    DestroyWindow();
}
