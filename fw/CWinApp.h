// CWinApp: the one application object of a program, and the application-wide helpers.
#pragma once

#include "fw/CWnd.h"

#include <string>

// The command of the Help key and menu item.
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Constructed once, as a global; appName nullptr: the executable's file name without extension.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Called by the program entry. FALSE ends the program; TRUE runs the message loop (Run).
    virtual BOOL InitInstance();
    // The message loop: until WM_QUIT or, when there is a main window, until it is destroyed.
    virtual int Run();
    // The program's exit code.
    virtual int ExitInstance();

    // Command ID_HELP. The system has no help file: the command is accepted and does nothing.
    void OnHelp();

    LPCSTR m_pszAppName;
    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd;

    DECLARE_MESSAGE_MAP()

private:
    std::string m_appName;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The caption of message boxes shown without one: the application object's name, or the
// executable's file name without extension when the program has no application object.
LPCSTR AfxGetAppName();
// Kept for the shape of the program: there are no ActiveX controls, so it does nothing.
void AfxEnableControlContainer();
// Registers (once per distinct set of arguments) a window class whose windows the layer routes,
// and returns its name, valid until the process ends; nullptr if it cannot be registered.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
