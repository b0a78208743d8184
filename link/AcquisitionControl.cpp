#include "link/AcquisitionControl.h"

#include <algorithm>

namespace {

// The instrument's line: 19200 baud, 8 data bits, no parity checking, no parity, one stop bit
// (the platform's codes NOPARITY and ONESTOPBIT are both 0).
constexpr std::uint32_t kBaud = 19200;
constexpr std::uint8_t kByteSize = 8;
constexpr int kParityCheck = 0;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kOneStopBit = 0;
// Each one-byte read waits at most 5000 ms; writes have no time limit.
constexpr std::uint32_t kReadTimeoutMs = 5000;

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kStartCommand = 'A';
constexpr std::uint8_t kStopCommand = 'Q';

}  // namespace

void AcquisitionControl::Test(SerialLink& port, const char* portName, AcquisitionHost& host)
{
    using Notice = AcquisitionHost::Notice;
    const unsigned number = BeginAcquisition(port, portName);
    if (!number) {
        host.Tell(Notice::OpenFailed);
        return;
    }
    host.Tell(Notice::PortOpened);
    // A failed Configure has closed the port itself.
    if (!port.Configure(kBaud, kByteSize, kParityCheck, kNoParity, kOneStopBit)) {
        host.Tell(Notice::LineRefused);
        return;
    }
    if (!port.SetTimeouts(0, kReadTimeoutMs, 0, 0, 0)) {
        host.Tell(Notice::TimeoutsRefused);
        // Still open after a failed read of the old time-outs; a refused write has closed it, and
        // Close does nothing on a closed port.
        port.Close();
        return;
    }
    if (!OpenCapture(host)) {
        host.Tell(Notice::CaptureRefused);
        port.Close();
        return;
    }
    port.WriteByte(kStartCommand);
    StartReader(number, host);
}

// Opens the port for a new acquisition, which becomes the current one: from here on the readers
// of earlier ones are cut off. 0 when the port is absent or still held by the last acquisition.
unsigned AcquisitionControl::BeginAcquisition(SerialLink& port, const char* portName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!port.Open(portName))
        return 0;
    m_current = ++m_lastNumber;
    m_port = &port;
    m_stopping = false;
    return m_current;
}

// A capture left open by a stream that ended by itself is closed first, so that its buffered
// bytes are written out before the file is kept and emptied and never land in the new capture.
bool AcquisitionControl::OpenCapture(AcquisitionHost& host)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_capture.reset();
    m_capture = host.OpenCapture();
    return m_capture != nullptr;
}

void AcquisitionControl::StartReader(unsigned number, AcquisitionHost& host)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_unclaimed.push_back(number);
    }
    if (host.StartReader())
        return;
    // Readers are alike: one that began meanwhile has taken an older number, never this one.
    std::lock_guard<std::mutex> lock(m_lock);
    m_unclaimed.erase(std::remove(m_unclaimed.begin(), m_unclaimed.end(), number), m_unclaimed.end());
}

void AcquisitionControl::Quit()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The port is never closed under a read in progress: Wine lets such a read go on after the
    // close, and the handle value could meanwhile be handed to the next acquisition. Windows
    // makes the stop command wait for that read in any case.
    if (PortOf(m_current)) {
        m_stopping = true;
        WaitUntilNotReading(lock);
    }
    SerialLink* port = PortOf(m_current);
    if (port)
        port->WriteByte(kStopCommand);
    m_capture.reset();
    if (port)
        port->Close();
    m_current = 0;
}

void AcquisitionControl::Abandon()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_current = 0;
    m_unclaimed.clear();
    // The port object goes next; a read that is in progress started through it.
    WaitUntilNotReading(lock);
    m_port = nullptr;
}

void AcquisitionControl::RunReader(const std::function<void()>& warn)
{
    const unsigned number = ClaimAcquisition();
    for (;;) {
        SerialLink* port = BeginRead(number);
        if (!port)
            break;
        std::uint8_t value = 0;
        const int received = port->ReadByte(value);
        if (!EndRead(number, received, value))
            break;
    }
    warn();
    EndStream(number);
}

// A new acquisition assembles its first line from the store's first position. Readers begin in
// the order of their acquisitions, so an earlier one never restarts a later one's line.
unsigned AcquisitionControl::ClaimAcquisition()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_unclaimed.empty())
        return 0;
    const unsigned number = m_unclaimed.front();
    m_unclaimed.pop_front();
    m_lines.RestartAssembly();
    return number;
}

// The port to read from, or null when the reader is to stop. While this reader reads, no one
// writes or closes the port, so its handle cannot be closed and handed to a later acquisition
// meanwhile.
SerialLink* AcquisitionControl::BeginRead(unsigned number)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SerialLink* port = m_stopping ? nullptr : PortOf(number);
    m_reading = port != nullptr;
    return port;
}

// Returns whether the reader goes on. The byte of a read that returned after its acquisition
// ended goes nowhere: the capture and the line store may belong to a later one by now.
bool AcquisitionControl::EndRead(unsigned number, int received, std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_reading = false;
    m_readEnded.notify_all();
    if (!received || number != m_current)
        return false;
    if (m_capture) {
        m_capture->Put(value);
        // A station runs unattended: each complete line reaches the system at once, so that a
        // process that is killed loses at most the line under way. Not on to the disk: a write
        // through to the disk at each line lets the reader fall behind a flood whenever the disk
        // is busy (bench/link).
        if (value == kLineFeed)
            m_capture->Flush();
    }
    m_lines.AppendByte(value);
    return true;
}

void AcquisitionControl::EndStream(unsigned number)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (SerialLink* port = PortOf(number))
        port->Close();
}

// The port of acquisition number while that one is current and open.
SerialLink* AcquisitionControl::PortOf(unsigned number) const
{
    if (number == 0 || number != m_current || !m_port || !m_port->IsOpen())
        return nullptr;
    return m_port;
}

void AcquisitionControl::WaitUntilNotReading(std::unique_lock<std::mutex>& lock)
{
    m_readEnded.wait(lock, [this] { return !m_reading; });
}

AcquisitionControl::State AcquisitionControl::Look() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return {m_current, m_stopping, m_reading, m_capture != nullptr, m_port, m_unclaimed.size()};
}
