// NullModem and AbsentPorts: what the system finds at COM1 in serial tests.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Each instance links a fresh pseudo-terminal pair at $MONITOR_PORTS_DIR/COM1 and COM2 (the test
// prefix maps COM1 and COM2 there) and removes it again when it goes. Instrument: the test plays the instrument on COM2 through Win32. LoopBack: a
// plug that sends everything written to COM1 straight back; COM2 stays absent.
// The pair is a socat process started through Wine's ability to run Unix programs; each
// terminal is held as the controlling terminal of a process of its own, so the Wine server never
// takes one as its controlling terminal (it would be hung up and dump its state when the pair goes).
class NullModem
{
public:
    enum class Kind { Instrument, LoopBack };

    explicit NullModem(Kind kind = Kind::Instrument);
    ~NullModem();
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

    // Whether the pair came up (and, for an instrument, COM2 opened); the reason otherwise.
    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    // The far end. Send writes every byte or returns false.
    bool Send(const std::string& bytes);
    // Up to count bytes, waiting at most timeoutMs in all.
    std::string Receive(std::size_t count, DWORD timeoutMs);
    // Everything written to COM1 up to now, however long it is on its way: a marker byte that the
    // test writes to COM1 after it arrives behind it. A failure of the test if the marker does not
    // come within timeoutMs. COM1 is opened for the marker while the program may hold it, which
    // Wine allows (Windows would refuse), as the pseudo-terminals are Wine's alone.
    std::string SentUntilNow(DWORD timeoutMs = 3000);

private:
    bool ReadWithTimeout(char* buffer, DWORD size, DWORD timeoutMs, DWORD& count);

    HANDLE m_farEnd;
    std::string m_error;
};

// COM1 and COM2 linked to a folder for as long as the object lives, so that opening them fails
// as for absent ports. With no link at all Wine would fall back to the machine's /dev/ttyS0.
class AbsentPorts
{
public:
    AbsentPorts();
    ~AbsentPorts();
    AbsentPorts(const AbsentPorts&) = delete;
    AbsentPorts& operator=(const AbsentPorts&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    std::string m_error;
};
