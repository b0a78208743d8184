#include "tool/platform/StopSignalPlatform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

// Written once a request is noted, never read: a wait that watches its other end ends.
int g_noted[2] = {-1, -1};

void OnRequest(int signal)
{
    const int saved = errno;
    if (AnswerStopRequest()) {
        const char byte = 's';
        // Full only when requests came before: it is readable already.
        (void)!::write(g_noted[1], &byte, 1);
    } else {
        // Ended by the signal itself, so that whoever waits for the program sees which one.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    }
    errno = saved;
}

}  // namespace

void InstallRequestHandlers()
{
    if (::pipe2(g_noted, O_CLOEXEC | O_NONBLOCK) != 0)
        g_noted[0] = g_noted[1] = -1;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored when the program started (nohup, a background job) stays ignored.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnRequest;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int StopNotedDescriptor()
{
    return g_noted[0];
}

void IgnoreBrokenPipes()
{
    // A broker's socket or a hook's input closing is an error to report, not the end of the watch.
    std::signal(SIGPIPE, SIG_IGN);
}

void RemoveNow(const char* path)
{
    ::unlink(path);
}
