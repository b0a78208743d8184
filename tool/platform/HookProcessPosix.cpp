/*
 * Runs a command under /bin/sh in its own process group, feeding and draining it through two pipes
 * from a single thread. RunHook makes the pipes, merges the environment and spawns, then repeats:
 * see whether the shell has ended, wait briefly on the pipes, read, write. Taking turns keeps a
 * command that prints before it has read all its input from blocking on a full pipe. The loop ends
 * with the shell's own end or at the deadline, when the whole group is killed. A failure before
 * that leaves End::NotStarted and a reason.
 */
#include "tool/platform/HookProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/UniqueFd.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Names are compared with regard to case. A field takes the place of the inherited entry:
// PATH=/bin with a field PATH of /opt leaves only PATH=/opt. An entry without "=" counts as a name
// as a whole.
std::vector<std::string> MergedEnvironment(const Environment& fields)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& field : fields)
            replaced = replaced || field.first == name;
        if (!replaced)
            merged.push_back(text);
    }
    for (const auto& [name, value] : fields)
        merged.push_back(name + "=" + value);
    return merged;
}

class SpawnSettings {
public:
    // The child carries out the file actions in the order they are added: the pipe ends must be
    // duplicated onto 0, 1 and 2 before everything above 2 is closed.
    SpawnSettings(int input, int output)
    {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawn_file_actions_adddup2(&m_actions, input, STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&m_actions, output, STDERR_FILENO);
        // Nothing of the watch (its capture, the broker's socket) is handed on.
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
        ::posix_spawnattr_init(&m_attributes);
        // A group of its own, so that a time-out ends what the shell started too; signals the
        // watch ignores (a closed pipe) take their usual meaning again.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
            sigaddset(&defaults, signal);
        // The signal mask passes through exec as well, so an empty one keeps signals blocked in
        // the calling thread from staying blocked in the command.
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        ::posix_spawnattr_setsigmask(&m_attributes, &none);
        ::posix_spawnattr_setpgroup(&m_attributes, 0);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSettings()
    {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attributes);
    }
    // A copy would destroy the same two objects a second time.
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Close-on-exec is set as the pipe is made, so a program started by another thread at that moment
// cannot inherit an end and hold back the end of file.
bool MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd.Reset(ends[0]);
    writeEnd.Reset(ends[1]);
    return true;
}

// Takes all that the pipe holds now, so fd must be non-blocking. Reading goes on past keep, or the
// command would stall on a full pipe.
void Collect(int fd, HookOutcome& outcome, std::size_t keep, bool& open)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const auto count = static_cast<std::size_t>(got);
            // With keep 100 and 90 bytes held, a read of 50 appends 10 and counts 50.
            if (outcome.output.size() < keep)
                outcome.output.append(buffer, std::min(count, keep - outcome.output.size()));
            outcome.outputBytes += count;
            continue;
        }
        // End of file or a real error closes the output for good; EAGAIN only means nothing more
        // for now.
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            open = false;
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
}

// The status is that of the shell process. A shell that outlives a child killed by SIGTERM usually
// exits with 143 (128 + 15), which counts as Exited.
void Finish(HookOutcome& outcome, int status)
{
    if (WIFSIGNALED(status)) {
        outcome.end = HookOutcome::End::Signalled;
        outcome.code = WTERMSIG(status);
    } else {
        outcome.end = HookOutcome::End::Exited;
        outcome.code = WEXITSTATUS(status);
    }
}

}  // namespace

int CommandNotFoundStatus()
{
    return 127;
}

HookOutcome RunHook(const std::string& command, const Environment& fields, const std::string& input,
                    std::chrono::milliseconds timeout, std::size_t keep)
{
    HookOutcome outcome;
    UniqueFd inputRead, inputWrite, outputRead, outputWrite;
    if (!MakePipe(inputRead, inputWrite) || !MakePipe(outputRead, outputWrite)) {
        outcome.error = std::strerror(errno);
        return outcome;
    }
    std::vector<std::string> environment = MergedEnvironment(fields);
    // These point into the strings of environment, which must stay unchanged until the spawn.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};

    pid_t pid = -1;
    {
        SpawnSettings settings(inputRead.Get(), outputWrite.Get());
        // posix_spawn returns the error number itself, so errno is not consulted.
        const int failed = ::posix_spawn(&pid, shell.c_str(), settings.Actions(), settings.Attributes(), argv, envp.data());
        if (failed != 0) {
            outcome.error = std::strerror(failed);
            return outcome;
        }
    }
    // The child has its own copies. An outputWrite kept here would hold off the output's end of
    // file, and an inputRead would hide that the command no longer reads.
    inputRead.Reset();
    outputWrite.Reset();
    ::fcntl(inputWrite.Get(), F_SETFL, O_NONBLOCK);
    ::fcntl(outputRead.Get(), F_SETFL, O_NONBLOCK);

    const auto deadline = Clock::now() + timeout;
    std::size_t written = 0;
    bool outputOpen = true;
    // Closed at once, so that a command reading its input finds the end instead of waiting until
    // the time-out.
    if (input.empty())
        inputWrite.Reset();
    for (;;) {
        int status = 0;
        // Asked before the deadline is looked at, so a command that has already ended counts as
        // ended even if its time is up.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // What it wrote before it ended; a background child that keeps the pipe is not awaited.
            Collect(outputRead.Get(), outcome, keep, outputOpen);
            Finish(outcome, status);
            return outcome;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        // Only open ends are listed: a finished pipe is ready at once each time and would turn the
        // loop into a busy one.
        pollfd watched[2];
        nfds_t count = 0;
        if (outputOpen)
            watched[count++] = {outputRead.Get(), POLLIN, 0};
        if (inputWrite)
            watched[count++] = {inputWrite.Get(), POLLOUT, 0};
        // The shell's end is noticed within a short wait even when nothing is left to watch.
        ::poll(watched, count, static_cast<int>(std::min<long long>(left.count(), 20)));
        if (outputOpen)
            Collect(outputRead.Get(), outcome, keep, outputOpen);
        if (inputWrite) {
            // Writes what fits: of 100000 bytes a pipe with room for 65536 takes that many, and
            // the remaining 34464 follow in later rounds.
            const ssize_t put = ::write(inputWrite.Get(), input.data() + written, input.size() - written);
            if (put > 0)
                written += static_cast<std::size_t>(put);
            // Closing after the last byte gives the command its end of input. A command that stops
            // reading early is no failure: the rest is dropped. SIGPIPE must be ignored by the
            // caller for that error to arrive here.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                inputWrite.Reset();
        }
    }
    ::kill(-pid, SIGKILL);
    // The shell was not yet reaped when its group was killed, so its number could not have passed
    // to another process. This wait reaps it, starting over when a signal interrupts.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Keeps what was printed before the time-out; code stays 0 in this case.
    Collect(outputRead.Get(), outcome, keep, outputOpen);
    outcome.end = HookOutcome::End::TimedOut;
    return outcome;
}
