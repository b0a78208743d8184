// SerialLink: the serial port as the acquisition uses it, free of any platform header.
#pragma once

#include <cstdint>

// Operations that can fail return nonzero for success and 0 for failure. Configure and
// SetTimeouts close the port themselves when they fail, except a failed read of the old
// time-outs, which leaves it open. Close closes at most once per Open.
class SerialLink
{
public:
    virtual int Open(const char* name) = 0;
    // Only the lowest bit of parityCheck counts; parity and stopBits are the platform's codes.
    virtual int Configure(std::uint32_t baud, std::uint8_t byteSize, int parityCheck, std::uint8_t parity,
                          std::uint8_t stopBits) = 0;
    // Milliseconds.
    virtual int SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                            std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                            std::uint32_t writeTotalConstant) = 0;
    virtual int WriteByte(std::uint8_t value) = 0;
    // Fails on a read error and on a read that timed out; value is 0 then.
    virtual int ReadByte(std::uint8_t& value) = 0;
    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;

protected:
    // Never owned through this interface.
    ~SerialLink() = default;
};
