// A GUI program on the layer's own entry. Its exit code tells the test what the entry did:
// 42 when every check in InitInstance held and ExitInstance ran after InitInstance returned FALSE.
#include "fw/Fw.h"

#include <cstring>

namespace {

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        m_initialised = AfxGetApp() == this && std::strcmp(m_pszAppName, "fw_entry_probe") == 0 &&
                        std::strcmp(AfxGetAppName(), "fw_entry_probe") == 0 &&
                        m_hInstance == AfxGetInstanceHandle() && AfxGetResourceHandle() == m_hInstance;
        AfxEnableControlContainer();
        InitCommonControls();
        return FALSE;
    }
    int ExitInstance() override { return m_initialised ? 42 : 1; }

private:
    bool m_initialised = false;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CProbeApp theApp;

}   // namespace
