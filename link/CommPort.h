// CCommPort: one serial port opened for exclusive, synchronous single-byte reads and writes.
#pragma once

#include "fw/Fw.h"

// Derives from CWnd only to report its own failures through CWnd::MessageBox; it never has a
// window, so those boxes have no owner. The object has no lock: the acquisition decides which
// thread may use it when.
class CCommPort : public CWnd
{
public:
    CCommPort();
    ~CCommPort() override;

    // Opens "//./" + name. On an object that is still open it refuses without asking the
    // platform and keeps the handle it holds.
    int Open(const char* name);
    // Only the lowest bit of parityCheck counts. Closes the port on failure.
    int Configure(DWORD baud, BYTE byteSize, int parityCheck, BYTE parity, BYTE stopBits);
    // Closes the port when the platform refuses the new time-outs; a failed read of the old
    // ones leaves it open.
    int SetTimeouts(DWORD readInterval, DWORD readTotalMultiplier, DWORD readTotalConstant,
                    DWORD writeTotalMultiplier, DWORD writeTotalConstant);
    int WriteByte(BYTE value);
    // Fails on a read error and on a read that timed out; value is 0 then.
    int ReadByte(BYTE& value);
    // Closes at most once per Open: on a closed object it does nothing and returns 0.
    int Close();

    bool IsOpen() const { return m_hComm != INVALID_HANDLE_VALUE; }

    HANDLE m_hComm;
    DCB m_dcb;
    COMMTIMEOUTS m_timeouts;
    BOOL m_lastResult;
    DWORD m_bytesWritten;

    DECLARE_MESSAGE_MAP()
};
