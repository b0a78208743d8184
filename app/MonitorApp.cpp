#include "app/MonitorApp.h"

#include "app/MonitorDlg.h"

BEGIN_MESSAGE_MAP(CMonitorApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// Constructed without a name: message boxes without a caption carry the executable's name.
CMonitorApp theApp;

BOOL CMonitorApp::InitInstance()
{
    ::InitCommonControls();
    AfxEnableControlContainer();

    CMonitorDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();   // Exit and Escape end the program alike
    m_pMainWnd = nullptr;

    // No message loop of the framework's own: the program ends here.
    return FALSE;
}
