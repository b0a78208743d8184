// AcquisitionControl: the rules by which "Test", "Quit", the end of the program and the reader
// threads share the port, the capture and the line store. Free of any platform header: the
// program supplies the port, the capture file, the boxes and the threads.
#pragma once

#include "data/LineStore.h"
#include "link/Capture.h"
#include "link/SerialLink.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// What "Test" needs from the program around the acquisition, called on the thread of Test.
class AcquisitionHost
{
public:
    enum class Notice {
        OpenFailed,        // the port is absent or held
        PortOpened,
        LineRefused,       // the port has shown its own message and closed itself
        TimeoutsRefused,
        CaptureRefused,    // "test.txt" cannot be opened for writing, or its earlier content kept
    };
    // Returns once the operator has dismissed it.
    virtual void Tell(Notice notice) = 0;
    // "test.txt", emptied once an earlier capture in it has been kept; null when it cannot be
    // opened, or the earlier capture cannot be kept (then nothing is emptied).
    virtual std::unique_ptr<CaptureSink> OpenCapture() = 0;
    // Starts a detached thread that runs RunReader; false when none could be started.
    virtual bool StartReader() = 0;

protected:
    ~AcquisitionHost() = default;
};

// One acquisition at a time, each with a number of its own. Every reader started takes, when it
// begins, the oldest acquisition whose reader had not begun, so each reader has its own. Once that
// acquisition has ended (by "Quit", by a later "Test" or by Abandon) the reader never again reads,
// writes or closes the port, and never writes a capture. The port is never written or closed while
// a read is in progress, and a capture is always closed before the next one keeps or empties the
// file. Each line of the capture is handed to the system as soon as its line feed is in it.
class AcquisitionControl
{
public:
    explicit AcquisitionControl(LineStore& lines) : m_lines(lines) {}
    AcquisitionControl(const AcquisitionControl&) = delete;
    AcquisitionControl& operator=(const AcquisitionControl&) = delete;

    // "Test": opens port as portName, sets the line and the time-outs, opens the capture, sends the
    // start command and starts the reader. The port object stays valid until Abandon has returned.
    void Test(SerialLink& port, const char* portName, AcquisitionHost& host);
    // "Quit": sends the stop command, closes the capture and the port, each at most once per
    // acquisition. A read in progress is let finish first (at most one read time-out on a silent
    // line), as the platform serialises a write behind a pending read on a synchronous handle.
    void Quit();
    // The end of the program, before the port object goes: the running acquisition keeps its port
    // and capture open for the end of the process and sends nothing, but its reader never touches
    // either again. Returns once no read through the port is in progress: at once while bytes
    // arrive, after at most one read time-out on a silent line.
    void Abandon();

    // The reader thread's work: reads one byte at a time into the capture and the line store
    // until a read fails or its acquisition stops, then warns (returning once the operator has
    // dismissed the warning) and closes the port unless the acquisition has ended meanwhile.
    void RunReader(const std::function<void()>& warn);

    // How things stand, as one consistent picture.
    struct State
    {
        unsigned current;              // number of the current acquisition, 0 for none
        bool stopping;                 // "Quit" has begun on it: its reader starts no further read
        bool reading;                  // its reader is inside ReadByte
        bool capturing;                // a capture is open
        const SerialLink* port;        // the port object that a reader may still reach
        std::size_t readersNotBegun;   // readers started whose thread has not begun yet
    };
    State Look() const;

private:
    unsigned BeginAcquisition(SerialLink& port, const char* portName);
    bool OpenCapture(AcquisitionHost& host);
    void StartReader(unsigned number, AcquisitionHost& host);
    unsigned ClaimAcquisition();
    SerialLink* BeginRead(unsigned number);
    bool EndRead(unsigned number, int received, std::uint8_t value);
    void EndStream(unsigned number);
    // Callers hold m_lock.
    SerialLink* PortOf(unsigned number) const;
    void WaitUntilNotReading(std::unique_lock<std::mutex>& lock);

    LineStore& m_lines;
    mutable std::mutex m_lock;
    std::condition_variable m_readEnded;
    SerialLink* m_port = nullptr;       // the port of the current acquisition
    unsigned m_current = 0;
    unsigned m_lastNumber = 0;
    std::deque<unsigned> m_unclaimed;   // acquisitions whose reader was started and has not begun
    bool m_stopping = false;
    bool m_reading = false;
    std::unique_ptr<CaptureSink> m_capture;
};
