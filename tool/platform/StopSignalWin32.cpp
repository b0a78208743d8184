#include "tool/platform/StopSignalPlatform.h"

#include <windows.h>

namespace {

// Runs on a thread of its own while the program goes on. Ended as Ctrl-C ends a program, with its
// status, but at once: the exit routines would wait for the locks of a thread stopped inside them.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    if (!AnswerStopRequest())
        ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void InstallRequestHandlers()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void IgnoreBrokenPipes()
{
    // A write to a closed pipe fails with an error here; there is no signal to ignore.
}

void RemoveNow(const char* path)
{
    // The file is open for writing, shared for deletion: it goes when the ending program closes it.
    ::DeleteFileA(path);
}
