#include "Simulator.h"

#include "TestWindows.h"
#include "UnixScript.h"
#include "WinePaths.h"

Simulator::Simulator(const std::string& dir, const std::string& options, const std::string& port) : m_dir(dir)
{
    m_error = Run("start \"" + dir + "\" \"" + CLAMSIM_PROGRAM + "\" " + port + " " + options, "started");
}

Simulator::~Simulator()
{
    Run("stop \"" + m_dir + "\"", "stopped");
}

std::string Simulator::File(const char* name) const
{
    return WindowsPath(m_dir + "/" + name);
}

std::string Simulator::Run(const std::string& arguments, const char* expected) const
{
    const std::string error =
        RunUnixScript(std::string(MONITOR_SOURCE_DIR) + "/tests/app/simulator.sh", arguments, File("clamsim.done"), expected);
    return error.empty() ? error : error + "; " + Log();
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
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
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
