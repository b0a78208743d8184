/*
 * Drives one serial port through a synchronous Win32 handle. Open comes first, then Configure and
 * SetTimeouts, then single-byte reads and writes until Close. Settings and closing go through the
 * platform's table of function pointers, while opening, reading and writing call the system
 * directly. Nothing here takes a lock, so callers on several threads must order their calls
 * themselves.
 */
#include "link/CommPort.h"

#include "link/CommPortPlatform.h"
#include "link/DcbFlags.h"

#include <string>

CommPortPlatform& TheCommPortPlatform()
{
    // One table shared by all ports and returned by reference, so a changed entry affects every
    // later call through it.
    static CommPortPlatform platform = {&::GetCommState, &::SetCommState, &::GetCommTimeouts,
                                        &::SetCommTimeouts, &::CloseHandle};
    return platform;
}

BEGIN_MESSAGE_MAP(CCommPort, CWnd)
END_MESSAGE_MAP()

CCommPort::CCommPort()
    : m_hComm(INVALID_HANDLE_VALUE), m_dcb{}, m_timeouts{}, m_lastResult(FALSE), m_bytesWritten(0)
{
}

// Leaves the port as it is: only Close, or a failed Configure or SetTimeouts, closes it.
CCommPort::~CCommPort() = default;

int CCommPort::Open(const char* name)
{
    // The platform is not asked again: Wine would hand out a second handle to a port that is
    // already open here, and the running reader's handle must survive the attempt.
    if (IsOpen())
        return 0;
    // "COM1" becomes "//./COM1"; the device prefix is what lets names from COM10 upwards open too.
    const std::string path = std::string("//./") + name;
    // Share mode 0 keeps the port exclusive, and without the overlapped flag each read or write
    // blocks its thread.
    m_hComm = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    return IsOpen();
}

int CCommPort::Configure(std::uint32_t baud, std::uint8_t byteSize, int parityCheck, std::uint8_t parity,
                         std::uint8_t stopBits)
{
    const CommPortPlatform& platform = TheCommPortPlatform();
    // The current state is read first so that fields not set below keep the driver's values.
    m_lastResult = platform.getCommState(m_hComm, &m_dcb);
    if (!m_lastResult) {
        MessageBox("GetCommState Error", "Error", MB_OK | MB_ICONERROR);
        Close();
        return 0;
    }
    m_dcb.BaudRate = baud;
    m_dcb.ByteSize = byteSize;
    m_dcb.Parity = parity;
    m_dcb.StopBits = stopBits;
    SetDcbFlagWord(m_dcb, ConfiguredDcbFlagWord(DcbFlagWord(m_dcb), parityCheck));
    m_lastResult = platform.setCommState(m_hComm, &m_dcb);
    if (!m_lastResult) {
        MessageBox("SetCommState Error", "Error", MB_OK | MB_ICONERROR);
        Close();
        return 0;
    }
    return 1;
}

int CCommPort::SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                           std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                           std::uint32_t writeTotalConstant)
{
    const CommPortPlatform& platform = TheCommPortPlatform();
    m_lastResult = platform.getCommTimeouts(m_hComm, &m_timeouts);
    // The port stays open on this path, unlike after a refused write below, so the caller has to
    // close it.
    if (!m_lastResult)
        return 0;
    m_timeouts.ReadIntervalTimeout = readInterval;
    m_timeouts.ReadTotalTimeoutMultiplier = readTotalMultiplier;
    m_timeouts.ReadTotalTimeoutConstant = readTotalConstant;
    m_timeouts.WriteTotalTimeoutMultiplier = writeTotalMultiplier;
    m_timeouts.WriteTotalTimeoutConstant = writeTotalConstant;
    m_lastResult = platform.setCommTimeouts(m_hComm, &m_timeouts);
    if (!m_lastResult) {
        MessageBox("StCommTimeouts function failed", "Com Port Error", MB_OK | MB_ICONERROR);
        Close();
        return 0;
    }
    return 1;
}

int CCommPort::WriteByte(std::uint8_t value)
{
    m_bytesWritten = 0;
    return ::WriteFile(m_hComm, &value, 1, &m_bytesWritten, nullptr) ? 1 : 0;
}

int CCommPort::ReadByte(std::uint8_t& value)
{
    value = 0;
    DWORD count = 0;
    BYTE received = 0;
    // A read that times out still succeeds but with a count of 0, so the count must be checked as
    // well.
    if (!::ReadFile(m_hComm, &received, 1, &count, nullptr) || count != 1)
        return 0;
    value = received;
    return 1;
}

int CCommPort::Close()
{
    if (!IsOpen())
        return 0;
    const BOOL closed = TheCommPortPlatform().closeHandle(m_hComm);
    // Reset even when the close fails, so that a stale handle value is never used or closed again.
    m_hComm = INVALID_HANDLE_VALUE;
    return closed;
}
