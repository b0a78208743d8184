// CCommPort: one serial port opened for exclusive, synchronous single-byte reads and writes.
#pragma once

#include "fw/Fw.h"
#include "link/SerialLink.h"

// Derives from CWnd only to report its own failures through CWnd::MessageBox; it never has a
// window, so those boxes have no owner. The object has no lock: the acquisition decides which
// thread may use it when.
class CCommPort : public CWnd, public SerialLink
{
public:
    CCommPort();
    ~CCommPort() override;

    // Opens "//./" + name. On an object that is still open it refuses without asking the
    // platform and keeps the handle it holds.
    int Open(const char* name) override;
    // Only the lowest bit of parityCheck counts. Closes the port on failure.
    int Configure(std::uint32_t baud, std::uint8_t byteSize, int parityCheck, std::uint8_t parity,
                  std::uint8_t stopBits) override;
    // Closes the port when the platform refuses the new time-outs; a failed read of the old
    // ones leaves it open.
    int SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier, std::uint32_t readTotalConstant,
                    std::uint32_t writeTotalMultiplier, std::uint32_t writeTotalConstant) override;
    int WriteByte(std::uint8_t value) override;
    // Fails on a read error and on a read that timed out; value is 0 then.
    int ReadByte(std::uint8_t& value) override;
    // Closes at most once per Open: on a closed object it does nothing and returns 0.
    int Close() override;

    bool IsOpen() const override { return m_hComm != INVALID_HANDLE_VALUE; }

    HANDLE m_hComm;
    DCB m_dcb;
    COMMTIMEOUTS m_timeouts;
    BOOL m_lastResult;
    DWORD m_bytesWritten;

    DECLARE_MESSAGE_MAP()
};
