/*
 * Runs a shell script to start and stop the simulator and follows it through the files in its
 * folder. The constructor starts it and keeps any failure in m_error, and the destructor stops it.
 * In between, the logs are read afresh on each call, commands go into a control file, and two
 * checks open the serial port a second time to learn how far each side has read.
 */
#include "Simulator.h"

#include "TestWindows.h"
#include "UnixScript.h"
#include "WinePaths.h"

#include <memory>

namespace {

using PortHandle = std::unique_ptr<void, decltype(&::CloseHandle)>;

// A handle of the test's own to the simulator's port, beside the monitor's: Wine opens a port twice.
PortHandle OpenPort(const std::string& name, DWORD access)
{
    const HANDLE port = ::CreateFileA(("//./" + name).c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A failed open becomes null, so the handle tests false and CloseHandle is not called on
    // INVALID_HANDLE_VALUE.
    return PortHandle(port == INVALID_HANDLE_VALUE ? nullptr : port, &::CloseHandle);
}

}  // namespace

Simulator::Simulator(const std::string& dir, const std::string& options, const std::string& port)
    : m_dir(dir), m_port(port)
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
    // A failure carries the simulator's log with it, so that Error() shows what it said.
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
    // The newline ends the command, and a partial write counts as a failure.
    const std::string line = command + "\n";
    DWORD written = 0;
    const bool ok = ::WriteFile(fifo, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    ::CloseHandle(fifo);
    return ok;
}

bool Simulator::ReadUpToNow(DWORD timeoutMs) const
{
    // The monitor sends only 'A' and 'Q'.
    const char marker = '#';
    // Opened for this call only and closed on return, so the second handle does not linger beside
    // the monitor's.
    const PortHandle port = OpenPort(m_port, GENERIC_WRITE);
    DWORD written = 0;
    return port && ::WriteFile(port.get(), &marker, 1, &written, nullptr) && written == 1 &&
           WaitForLog("received '#'", timeoutMs);
}

bool Simulator::SentAllTaken(DWORD timeoutMs) const
{
    const PortHandle port = OpenPort(m_port, GENERIC_READ);
    return port && WaitUntil([&] {
        DWORD errors = 0;
        COMSTAT status = {};
        // cbInQue counts the bytes received but not yet read, so 0 means that the reader has
        // caught up.
        return ::ClearCommError(port.get(), &errors, &status) && status.cbInQue == 0;
    }, timeoutMs);
}
