#include "link/Acquisition.h"

#include "data/ProcessData.h"

#include <process.h>
#include <cstdio>

namespace {

// What "Test", "Quit" and the readers share. It is constant-initialised and has nothing to
// destroy, so a reader that outlives the main dialog still finds it intact at the end of the
// process. Every field is guarded by lock.
struct Shared
{
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE readEnded = CONDITION_VARIABLE_INIT;
    CCommPort* port = nullptr;   // the port of the current acquisition
    unsigned current = 0;        // number of the current acquisition, 0 for none
    unsigned lastNumber = 0;
    unsigned unclaimed = 0;      // acquisition whose reader was started and has not begun yet
    bool stopping = false;       // the current acquisition's reader starts no further read
    bool reading = false;        // the current acquisition's reader is inside ReadByte
};

Shared shared;
FILE* CaptureFile = nullptr;

class CSharedLock
{
public:
    CSharedLock() { ::AcquireSRWLockExclusive(&shared.lock); }
    ~CSharedLock() { ::ReleaseSRWLockExclusive(&shared.lock); }
    CSharedLock(const CSharedLock&) = delete;
    CSharedLock& operator=(const CSharedLock&) = delete;
};

// Caller holds the lock.
void WaitUntilNotReading()
{
    while (shared.reading)
        ::SleepConditionVariableSRW(&shared.readEnded, &shared.lock, INFINITE, 0);
}

// Caller holds the lock. The port of acquisition number while that one is current and open.
CCommPort* PortOf(unsigned number)
{
    if (number == 0 || number != shared.current || !shared.port || !shared.port->IsOpen())
        return nullptr;
    return shared.port;
}

// The port to read from, or null when the reader is to stop. While this reader reads, no one
// closes the port, so its handle cannot be closed and handed to a later acquisition meanwhile.
CCommPort* BeginRead(unsigned number)
{
    CSharedLock lock;
    CCommPort* port = shared.stopping ? nullptr : PortOf(number);
    shared.reading = port != nullptr;
    return port;
}

// Returns whether the reader goes on. The byte of a read that returned after its acquisition
// ended goes nowhere: the capture and the line store may belong to a later one by now.
bool EndRead(unsigned number, int received, BYTE value)
{
    CSharedLock lock;
    shared.reading = false;
    ::WakeAllConditionVariable(&shared.readEnded);
    if (!received || number != shared.current)
        return false;
    if (CaptureFile)
        std::putc(value, CaptureFile);
    TheLineStore().AppendByte(value);
    return true;
}

unsigned __stdcall ReaderThread(void*)
{
    unsigned number;
    {
        CSharedLock lock;
        number = shared.unclaimed;
        shared.unclaimed = 0;
        // A reader whose acquisition has already ended leaves the line of the current one alone.
        if (PortOf(number))
            TheLineStore().RestartAssembly();
    }
    for (;;) {
        CCommPort* port = BeginRead(number);
        if (!port)
            break;
        BYTE value = 0;
        const int received = port->ReadByte(value);
        if (!EndRead(number, received, value))
            break;
    }
    ::MessageBoxA(nullptr,
                  "Timeout on getting Response.Please ensure that\nyou have connected the loop back plug to com1.",
                  "Timeout", MB_OK | MB_ICONWARNING);
    CSharedLock lock;
    if (CCommPort* port = PortOf(number))
        port->Close();
    return 0;
}

// Caller holds the lock.
void CloseCapture()
{
    if (CaptureFile) {
        std::fclose(CaptureFile);
        CaptureFile = nullptr;
    }
}

// Opens the port for a new acquisition, which becomes the current one: from here on the readers
// of earlier ones are cut off. 0 when the port is absent or still held by the last acquisition.
unsigned BeginAcquisition(CCommPort& port)
{
    CSharedLock lock;
    if (!port.Open("COM1"))
        return 0;
    shared.current = ++shared.lastNumber;
    shared.port = &port;
    shared.stopping = false;
    return shared.current;
}

// A capture left open by a stream that ended by itself is closed first, so that its buffered
// bytes are written out before the file is emptied and never land in the new capture.
bool OpenCapture()
{
    CSharedLock lock;
    CloseCapture();
    CaptureFile = std::fopen("test.txt", "w");
    return CaptureFile != nullptr;
}

void StartReader(unsigned number)
{
    {
        CSharedLock lock;
        shared.unclaimed = number;
    }
    unsigned threadId = 0;
    const uintptr_t thread = _beginthreadex(nullptr, 0, &ReaderThread, nullptr, 0, &threadId);
    if (thread) {
        ::CloseHandle(reinterpret_cast<HANDLE>(thread));   // the reader runs detached
        return;
    }
    CSharedLock lock;
    if (shared.unclaimed == number)
        shared.unclaimed = 0;
}

}  // namespace

namespace Acquisition {

void Test(CWnd& mainDialog, CCommPort& port)
{
    const unsigned number = BeginAcquisition(port);
    if (!number) {
        mainDialog.MessageBox("Cannot open Communication Port.Please\nquit the application & re-start your PC.",
                              "Error", MB_OK | MB_ICONERROR);
        return;
    }
    mainDialog.MessageBox("opened port");
    // A failed Configure has closed the port itself.
    if (!port.Configure(19200, 8, 0, NOPARITY, ONESTOPBIT)) {
        mainDialog.MessageBox("Cannot Configure Communication Port", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    if (!port.SetTimeouts(0, 5000, 0, 0, 0)) {
        mainDialog.MessageBox("Cannot Configure Communication Timeouts", "Error", MB_OK | MB_ICONERROR);
        // Still open after a failed read of the old time-outs; a refused write has closed it, and
        // Close does nothing on a closed port.
        port.Close();
        return;
    }
    if (!OpenCapture()) {
        mainDialog.MessageBox("Cannot Write to Port");
        port.Close();
        return;
    }
    port.WriteByte('A');
    StartReader(number);
}

void Quit()
{
    CSharedLock lock;
    // The port is never closed under a read in progress: Wine lets such a read go on after the
    // close, and the handle value could meanwhile be handed to the next acquisition. Windows
    // makes the stop command wait for that read in any case.
    if (PortOf(shared.current)) {
        shared.stopping = true;
        WaitUntilNotReading();
    }
    CCommPort* port = PortOf(shared.current);
    if (port)
        port->WriteByte('Q');
    CloseCapture();
    if (port)
        port->Close();
    shared.current = 0;
}

void Abandon()
{
    CSharedLock lock;
    shared.current = 0;
    shared.unclaimed = 0;
    shared.port = nullptr;
    // The port object goes next; a read that is in progress started through it.
    WaitUntilNotReading();
}

}  // namespace Acquisition
