// Simulator: the instrument simulator linked as a serial port (COM1 unless told) for one test, with
// its log, the bytes it sent and its control input.
#pragma once

#include <windows.h>

#include <string>

#include "FileContent.h"

class Simulator {
public:
    // dir: a Unix folder for its logs; options as on its command line, e.g. "--period 100", split
    // into words at spaces and double quotes as a Windows command line is; port: the port's name
    // as the monitor opens it.
    Simulator(const std::string& dir, const std::string& options, const std::string& port = "COM1");
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    // Its log of events on standard error, and every byte it has sent.
    std::string Log() const;
    std::string Sent() const;
    // True once the log holds text, within timeoutMs.
    bool WaitForLog(const std::string& text, DWORD timeoutMs) const;
    // One control command ("stop", "nolf", ...), as on its control input.
    bool Control(const std::string& command) const;
    // Writes a marker to its port and waits, at most timeoutMs, until its log shows the marker
    // read: whatever the monitor wrote to the port before is in the log by then.
    bool ReadUpToNow(DWORD timeoutMs) const;
    // True once nothing that it sent waits at its port any more, within timeoutMs: the program
    // reading the port has taken all of it.
    bool SentAllTaken(DWORD timeoutMs) const;

private:
    std::string Run(const std::string& arguments, const char* expected) const;
    std::string File(const char* name) const;

    std::string m_dir;
    std::string m_port;
    std::string m_error;
};

