// CMonitorApp: the application object, which runs the main dialog and ends when it ends.
#pragma once

#include "fw/Fw.h"

class CMonitorApp : public CWinApp {
public:
    CMonitorApp() = default;
    ~CMonitorApp() override = default;

    BOOL InitInstance() override;
    // 2 after a command line that was refused, else 0.
    int ExitInstance() override;

    DECLARE_MESSAGE_MAP()

private:
    bool m_refusedCommandLine = false;
};
