#include "Simulator.h"

#include "MonitorProcess.h"

Simulator::Simulator(const std::string& dir, const std::string& options) : m_dir(dir)
{
    m_error = Run("start \"" + dir + "\" \"" + CLAMSIM_PROGRAM + "\" " + options, "started");
}

Simulator::~Simulator()
{
    Run("stop \"" + m_dir + "\"", "stopped");
}

std::string Simulator::File(const char* name) const
{
    return WindowsPath(m_dir + "/" + name);
}

// Wine starts the Unix script without handing out a process handle; the script reports in a file.
std::string Simulator::Run(const std::string& arguments, const char* expected) const
{
    const std::string done = File("clamsim.done");
    ::DeleteFileA(done.c_str());
    std::string command = "/bin/sh " + std::string(MONITOR_SOURCE_DIR) + "/tests/app/simulator.sh " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "cannot run " + command;
    if (process.hThread)
        ::CloseHandle(process.hThread);
    if (process.hProcess)
        ::CloseHandle(process.hProcess);
    for (int waited = 0; waited < 15000; waited += 20) {
        const std::string state = ReadWholeFile(done);
        if (state.rfind(expected, 0) == 0)
            return "";
        if (!state.empty())
            return command + ": " + state + Log();
        ::Sleep(20);
    }
    return command + ": no answer within 15 s; " + Log();
}

std::string Simulator::Log() const
{
    return ReadWholeFile(File("clamsim.log"));
}

std::string Simulator::Sent() const
{
    return ReadWholeFile(File("clamsim-tx.log"));
}

bool Simulator::WaitForLog(const std::string& text, DWORD timeoutMs) const
{
    const DWORD start = ::GetTickCount();
    do {
        if (Log().find(text) != std::string::npos)
            return true;
        ::Sleep(20);
    } while (::GetTickCount() - start < timeoutMs);
    return false;
}

bool Simulator::Control(const std::string& command) const
{
    const HANDLE fifo = ::CreateFileA(File("clamsim.control").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (fifo == INVALID_HANDLE_VALUE)
        return false;
    const std::string line = command + "\n";
    DWORD written = 0;
    const bool ok = ::WriteFile(fifo, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    ::CloseHandle(fifo);
    return ok;
}
