/*
 * Runs the simulator as a child process and lets a test watch it through files. The constructor
 * makes a temporary folder, fills in the arguments, and starts the child with a pipe as its input
 * and files in the folder as its output and log. Tests then poll the log, send command lines
 * through the pipe, and end the child with Wait, Stop or Kill, which share the process id and the
 * saved exit status. The destructor stops the child before it removes the folder.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

SimProcess::SimProcess(std::vector<std::string> args, const Files& files)
{
    // mkdtemp writes the final name over the six X's, so this must be a writable array.
    char folder[] = "/tmp/clamsim-test-XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("mkdtemp failed");
    m_folder = folder;
    for (std::string& arg : args)
        for (std::size_t at; (at = arg.find("{dir}")) != std::string::npos;)
            arg.replace(at, 5, m_folder);
    for (const auto& [name, content] : files)
        std::ofstream(m_folder + "/" + name, std::ios::binary) << content;
    if (std::find(args.begin(), args.end(), "--link") == args.end() &&
        std::find(args.begin(), args.end(), "--write") == args.end())
        args.insert(args.begin(), {"--link", Link()});
    // Inserted last so that the program's path comes first, as argv[0].
    args.insert(args.begin(), CLAMSIM_PATH);

    int input[2];
    // O_CLOEXEC closes the child's spare copies of both pipe ends at exec. With its own copy of
    // the write end open, it would never see its input end. The dup2 copies do not carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string log = m_folder + "/log";
    const std::string out = m_folder + "/stdout";
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        ::dup2(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        // These pointers lead into the strings of `args`, which must stay unchanged until execv.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    m_stdin = input[1];
}

SimProcess::~SimProcess()
{
    Stop();
    ::close(m_stdin);
    // With an error code, remove_all reports a failure without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string SimProcess::LogText() const
{
    return ReadWholeFile(m_folder + "/log");
}

std::string SimProcess::StdoutText() const
{
    return ReadWholeFile(m_folder + "/stdout");
}

bool SimProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole log is read anew each time, so text logged before the call counts too.
    while (LogText().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void SimProcess::Command(const std::string& line) const
{
    const std::string text = line + "\n";
    if (::write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the simulator's standard input");
}

int SimProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Once the child is reaped its id may be given to another process. -1 keeps Stop and
            // Kill from signalling it, and later Waits return the saved status.
            m_pid = -1;
            // A death by signal becomes 128 plus its number, as in a shell: 137 for SIGKILL.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(5ms);
    }
    return m_status;
}

int SimProcess::Stop()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    const int status = Wait();
    if (status < 0) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    // Still -1 after a forced kill, so the caller can tell that SIGTERM was not enough.
    return status;
}

void SimProcess::Kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    Wait();
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as empty, so the log can be polled before the child has
    // created it.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

long long LoggedNumber(const std::string& log, const std::string& prefix)
{
    // atoll stops at the first character after the digits; -1 means the prefix was not found.
    const std::size_t at = log.rfind(prefix);
    return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + prefix.size());
}
