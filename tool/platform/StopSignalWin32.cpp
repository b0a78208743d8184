#include "tool/platform/StopSignalPlatform.h"

#include <windows.h>

namespace {

// Set once a request is noted, never reset: a wait on it ends.
HANDLE g_noted = nullptr;

// Runs on a thread of its own while the program goes on. Ended as Ctrl-C ends a program, with its
// status, but at once: the exit routines would wait for the locks of a thread stopped inside them.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    if (AnswerStopRequest())
        ::SetEvent(g_noted);
    else
        ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void InstallRequestHandlers()
{
    // Lives as long as the program, as the handler does.
    g_noted = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void* StopNotedEvent()
{
    return g_noted;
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
