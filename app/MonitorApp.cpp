#include "app/MonitorApp.h"

#include "app/MonitorDlg.h"
#include "app/PortArgument.h"

#include <cstdlib>

BEGIN_MESSAGE_MAP(CMonitorApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// Constructed without a name: message boxes without a caption carry the executable's name.
CMonitorApp theApp;

BOOL CMonitorApp::InitInstance()
{
    const std::vector<std::string> arguments(__argv + 1, __argv + __argc);
    const std::optional<std::string> port = PortFromArguments(arguments);
    if (!port) {
        const std::string name = AfxGetAppName();
        std::string refused;
        for (const std::string& argument : arguments)
            refused += " " + argument;
        const std::string usage = "Cannot use the command line:" + refused + "\n\nUsage:\n" + name + " /port:COMn\n" +
                                  name + " -port COMn\n\nCOMn is the instrument's serial port, COM1 to COM256. "
                                  "Without an argument the port is COM1.";
        ::MessageBoxA(nullptr, usage.c_str(), name.c_str(), MB_OK | MB_ICONERROR);
        m_refusedCommandLine = true;
        return FALSE;
    }

    ::InitCommonControls();
    AfxEnableControlContainer();

    CMonitorDlg dlg(nullptr, *port);
    m_pMainWnd = &dlg;
    dlg.DoModal();   // Exit and Escape end the program alike
    m_pMainWnd = nullptr;

    // No message loop of the framework's own: the program ends here.
    return FALSE;
}

int CMonitorApp::ExitInstance()
{
    return m_refusedCommandLine ? 2 : CWinApp::ExitInstance();
}
