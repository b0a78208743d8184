// The capture of an acquisition: every byte received, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Closed when it goes.
class CaptureSink
{
public:
    virtual ~CaptureSink() = default;
    virtual void Put(std::uint8_t byte) = 0;
    // Hands every byte put so far to the system.
    virtual void Flush() = 0;
};

// A capture file written through the C runtime's stream buffer, in text mode.
class FileCapture final : public CaptureSink
{
public:
    // Creates the file or empties it; null when it cannot be opened for writing.
    static std::unique_ptr<FileCapture> Open(const char* name);
    ~FileCapture() override;
    FileCapture(const FileCapture&) = delete;
    FileCapture& operator=(const FileCapture&) = delete;

    void Put(std::uint8_t byte) override;
    void Flush() override;

private:
    explicit FileCapture(std::FILE* file) : m_file(file) {}

    std::FILE* m_file;
};
