/*
 * Keeps the application object reachable through g_app and runs its message loop. The constructor
 * sets g_app, which AfxGetApp and AfxGetAppName read; Run offers each message for pre-translation
 * before dispatching it, and ends with ExitInstance's code.
 */
#include "fw/CWinApp.h"

namespace {

CWinApp* g_app = nullptr;

std::string ExecutableName()
{
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, so the name stays empty.
    std::string name(path, length < MAX_PATH ? length : 0);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Only the last extension goes: "tool.v2.exe" becomes "tool.v2".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

}   // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName)
    : m_pszAppName(nullptr), m_hInstance(::GetModuleHandleA(nullptr)), m_pMainWnd(nullptr),
      m_appName(appName ? appName : ExecutableName())
{
    // Points into m_appName, so it must be set again if that string ever changes.
    m_pszAppName = m_appName.c_str();
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    // Without a main window at the start, the check after each message is off and the loop runs
    // until WM_QUIT or a GetMessage error (-1).
    const bool hadMainWindow = m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr;
    MSG msg = {};
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (hadMainWindow && (m_pMainWnd == nullptr || m_pMainWnd->GetSafeHwnd() == nullptr))
            break;
    }
    return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleA(nullptr); }

HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleA(nullptr); }

LPCSTR AfxGetAppName()
{
    if (g_app != nullptr)
        return g_app->m_pszAppName;
    static const std::string name = ExecutableName();
    return name.c_str();
}

void AfxEnableControlContainer() {}
