// The capture benchmarks' stream: one record after another through the acquisition into a
// capture file, from a port that answers at once, so that the figures are the acquisition's own
// work per line. The capture's lines are handed to the system at each line feed (the program's
// capture), written through to the disk at each line feed, or left in the runtime's buffer until
// it fills.
#pragma once

#include "link/AcquisitionControl.h"

#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

// A time stamp and 24 values, as the instrument sends them.
inline const std::string kRecord =
    "2026-12-22 12:00:05,18.42,1523.7,8.91,12.35,7.84,3.2,11.07,1234,412.5,398.1,405.9,420.3,388.8,"
    "401.2,399.7,415.0,392.4,408.6,411.1,397.3,403.9,409.8,394.2,400.6\r\n";
constexpr int kLinesPerStream = 1000;

enum class LineEnd { ToTheSystem, ToTheDisk, LeftToTheBuffer };

// An instrument that has the stream's bytes ready at every read, then falls silent.
class ReadyPort final : public SerialLink
{
public:
    int Open(const char*) override
    {
        if (m_open)
            return 0;
        m_open = true;
        return 1;
    }
    int Configure(std::uint32_t, std::uint8_t, int, std::uint8_t, std::uint8_t) override { return 1; }
    int SetTimeouts(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 1; }
    int WriteByte(std::uint8_t) override { return 1; }
    int ReadByte(std::uint8_t& value) override
    {
        value = 0;
        if (m_lines == kLinesPerStream)
            return 0;
        value = static_cast<std::uint8_t>(kRecord[m_at]);
        if (++m_at == kRecord.size()) {
            m_at = 0;
            ++m_lines;
        }
        return 1;
    }
    int Close() override
    {
        const bool was = m_open;
        m_open = false;
        m_lines = 0;
        return was;
    }
    bool IsOpen() const override { return m_open; }

private:
    bool m_open = false;
    std::size_t m_at = 0;
    int m_lines = 0;
};

// The capture file, its lines left in the runtime's buffer until it fills.
class BufferedCapture final : public CaptureSink
{
public:
    explicit BufferedCapture(std::unique_ptr<FileCapture> file) : m_file(std::move(file)) {}
    void Put(std::uint8_t byte) override { m_file->Put(byte); }
    void Flush() override {}

private:
    std::unique_ptr<FileCapture> m_file;
};

// The capture file in text mode, each line written through the system's cache to the disk at its
// line feed: what a capture that a power loss cannot cut short would cost.
class DiskFlushedCapture final : public CaptureSink
{
public:
    explicit DiskFlushedCapture(std::FILE* file) : m_file(file) {}
    ~DiskFlushedCapture() override { std::fclose(m_file); }
    DiskFlushedCapture(const DiskFlushedCapture&) = delete;
    DiskFlushedCapture& operator=(const DiskFlushedCapture&) = delete;
    void Put(std::uint8_t byte) override { std::putc(byte, m_file); }
    void Flush() override
    {
        std::fflush(m_file);
#ifdef _WIN32
        _commit(_fileno(m_file));
#else
        fsync(fileno(m_file));
#endif
    }

private:
    std::FILE* m_file;
};

// "Test" on this thread; the reader runs here too, once Test has returned.
class BenchHost final : public AcquisitionHost
{
public:
    BenchHost(std::string path, LineEnd lineEnd) : m_path(std::move(path)), m_lineEnd(lineEnd) {}
    void Tell(Notice) override {}
    std::unique_ptr<CaptureSink> OpenCapture() override
    {
        if (m_lineEnd == LineEnd::ToTheDisk) {
            std::FILE* file = std::fopen(m_path.c_str(), "w");
            return file ? std::make_unique<DiskFlushedCapture>(file) : nullptr;
        }
        std::unique_ptr<FileCapture> file = FileCapture::Open(m_path.c_str());
        if (m_lineEnd == LineEnd::ToTheSystem || !file)
            return file;
        return std::make_unique<BufferedCapture>(std::move(file));
    }
    bool StartReader() override { return true; }

private:
    std::string m_path;
    LineEnd m_lineEnd;
};

// One stream of kLinesPerStream lines, from "Test" to "Quit".
inline void CaptureOneStream(AcquisitionControl& control, ReadyPort& port, BenchHost& host)
{
    control.Test(port, "COM1", host);
    control.RunReader([] {});
    control.Quit();
}
