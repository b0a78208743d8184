// Child: a program run by a native test, its standard output and error kept in files of a folder
// of its own, ended (SIGTERM, then SIGKILL) when the test lets go of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

class Child {
public:
    Child(std::vector<std::string> argv, const std::string& folder, const std::string& name);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::string Out() const;
    std::string Err() const;
    // Waits until standard output (or error) holds `text` `count` times; false after timeout.
    bool WaitForOut(const std::string& text, std::chrono::milliseconds timeout = 10s, int count = 1) const;
    bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout = 10s, int count = 1) const;
    // SIGTERM and the exit status (-1 if it had to be killed; the status it ended with, if it had).
    int Stop(std::chrono::milliseconds grace = 5s);
    // SIGKILL: dies at once, with no chance to say anything.
    void Kill();
    bool Running();
    pid_t Pid() const { return m_pid; }

private:
    std::string m_out, m_err;
    pid_t m_pid = -1;
    int m_exit = -1;
};

// A fresh folder under the temporary directory, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

int Occurrences(const std::string& text, const std::string& what);
std::vector<std::string> SplitLines(const std::string& text);
