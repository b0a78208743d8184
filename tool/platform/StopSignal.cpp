#include "tool/platform/StopSignal.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

std::atomic<bool> g_stop{false};

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD)
{
    g_stop = true;
    return TRUE;
}
#else
void OnSignal(int)
{
    g_stop = true;
}
#endif

}  // namespace

void InstallStopHandlers()
{
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // A broker's socket or a hook's input closing is an error to report, not the end of the watch.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool StopRequested()
{
    return g_stop;
}
