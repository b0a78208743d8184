// SimProcess: clamsim run as a child process, its link in a fresh temporary folder and its log in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

class SimProcess {
public:
    // Files (name in the folder, content) made before the start.
    using Files = std::vector<std::pair<std::string, std::string>>;

    // Starts clamsim with `args`, after "--link <folder>/COM1" unless they hold a --link of their
    // own or a --write; "{dir}" in an argument stands for the folder.
    explicit SimProcess(std::vector<std::string> args, const Files& files = {});
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    const std::string& Folder() const { return m_folder; }
    std::string Link() const { return m_folder + "/COM1"; }

    std::string LogText() const;
    std::string StdoutText() const;
    // Waits until the log holds `text`; false after `timeout`.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = 5s) const;
    // Waits until the simulator has linked its terminal and waits for 'A'.
    bool WaitReady() const { return WaitForLog("waiting for 'A'"); }
    // Writes a control command line to the simulator's standard input.
    void Command(const std::string& line) const;

    // Waits for the process to end by itself; its exit status, or -1 after `timeout`.
    int Wait(std::chrono::milliseconds timeout = 5s);
    // SIGTERM, then the exit status (-1 if it does not end within 5 s).
    int Stop();
    // SIGKILL: no clean-up at all.
    void Kill();

private:
    std::string m_folder;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_status = -1;
};

std::string ReadWholeFile(const std::string& path);

// The number after `prefix` in the last log line that has it ("sent 123 bytes" after "sent ").
long long LoggedNumber(const std::string& log, const std::string& prefix);
