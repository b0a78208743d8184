// CMonitorApp: the application object, which runs the main dialog and ends when it ends.
#pragma once

#include "fw/Fw.h"

class CMonitorApp : public CWinApp {
public:
    CMonitorApp() = default;
    ~CMonitorApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
