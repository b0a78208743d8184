/*
 * Spawns the running executable with its output and error on two pipes, and reads both in one poll
 * loop until both close, the time is up or the output is too large. A child that started is waited
 * for on every path, so no zombie stays behind. During the loop NotStarted means "no verdict yet";
 * if it is still there afterwards, the wait status decides the ending.
 */
#include "tool/platform/SelfRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t kKeptErrors = 4096;

// Owns both ends, -1 marking a closed one, so an early return leaks nothing and closing twice does
// no harm.
class Pipe {
public:
    Pipe()
    {
        // Close-on-exec keeps these descriptors out of a child another thread may start meanwhile;
        // its copy of a write end would hold back the end of file here. The dup2 copies on 1 and 2
        // do not carry the flag.
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool Good() const { return m_ends[0] >= 0; }
    int Read() const { return m_ends[0]; }
    int Write() const { return m_ends[1]; }
    void CloseRead() { Close(m_ends[0]); }
    void CloseWrite() { Close(m_ends[1]); }

private:
    static void Close(int& end)
    {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    int m_ends[2];
};

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never negative, since poll would take that as "wait without limit".
    return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

SelfRunOutcome RunSelf(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                       std::size_t maxOutput)
{
    SelfRunOutcome outcome;
    Pipe out, errors;
    if (!out.Good() || !errors.Good())
        return outcome;
    std::vector<std::string> words{"clamtool"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, which must therefore not change from here until the spawn is
    // done.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), 1);
    posix_spawn_file_actions_adddup2(&actions, errors.Write(), 2);
    pid_t child = -1;
    // The running program's own file, whatever became of the name it was started by.
    const int started = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return outcome;
    // While the parent holds a write end, its own reads would never see the end of file.
    out.CloseWrite();
    errors.CloseWrite();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool outOpen = true, errorsOpen = true;
    // Off the stack: the web server's worker threads have small ones.
    std::vector<char> buffer(64 * 1024);
    while (outOpen || errorsOpen) {
        // poll skips a negative descriptor and reports no events for it, so a closed stream cannot
        // wake the loop again.
        pollfd waits[2] = {{outOpen ? out.Read() : -1, POLLIN, 0}, {errorsOpen ? errors.Read() : -1, POLLIN, 0}};
        const int ready = ::poll(waits, 2, MillisecondsLeft(deadline));
        // The deadline is fixed, so a retry waits only for the time that remains.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            outcome.end = SelfRunOutcome::End::TimedOut;
            break;
        }
        for (int which = 0; which < 2; ++which) {
            // A hang-up counts as well as data: the read then returns 0 and marks the stream
            // closed.
            if (!waits[which].revents)
                continue;
            const ssize_t got = ::read(waits[which].fd, buffer.data(), buffer.size());
            if (got <= 0) {
                (which == 0 ? outOpen : errorsOpen) = false;
            } else if (which == 0) {
                outcome.output.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (outcome.errors.size() < kKeptErrors) {
                // Bytes past the limit are still read, then dropped, so that the child does not
                // block on a full pipe.
                outcome.errors.append(buffer.data(), std::min(static_cast<std::size_t>(got), kKeptErrors - outcome.errors.size()));
            }
        }
        // Checked after the append, so the text may briefly exceed the limit by up to one buffer.
        if (outcome.output.size() > maxOutput) {
            outcome.end = SelfRunOutcome::End::TooLarge;
            break;
        }
    }
    // A stream still open means the loop was cut short; without the kill, the wait below could
    // last as long as the child.
    if (outOpen || errorsOpen)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (outcome.end == SelfRunOutcome::End::NotStarted) {
        outcome.end = WIFSIGNALED(status) ? SelfRunOutcome::End::Signalled : SelfRunOutcome::End::Exited;
        outcome.code = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    }
    // Partial output is not handed on; the error text is kept.
    if (outcome.end != SelfRunOutcome::End::Exited)
        outcome.output.clear();
    return outcome;
}
