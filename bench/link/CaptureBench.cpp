// What the capture costs the reader on its byte path: one record after another through the
// acquisition into a capture file, each line handed to the system at its line feed, against the
// same capture left to the runtime's buffer. The port answers at once, so the figures are the
// acquisition's own work per line. Native only: the flood bench measures it under Wine.
#include "link/AcquisitionControl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// A time stamp and 24 values, as the instrument sends them.
const std::string kRecord =
    "2026-12-22 12:00:05,18.42,1523.7,8.91,12.35,7.84,3.2,11.07,1234,412.5,398.1,405.9,420.3,388.8,"
    "401.2,399.7,415.0,392.4,408.6,411.1,397.3,403.9,409.8,394.2,400.6\r\n";
constexpr int kLinesPerStream = 1000;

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

// "Test" on this thread; the reader runs here too, once Test has returned.
class BenchHost final : public AcquisitionHost
{
public:
    BenchHost(std::string path, bool flushLines) : m_path(std::move(path)), m_flushLines(flushLines) {}
    void Tell(Notice) override {}
    std::unique_ptr<CaptureSink> OpenCapture() override
    {
        std::unique_ptr<FileCapture> file = FileCapture::Open(m_path.c_str());
        if (m_flushLines || !file)
            return file;
        return std::make_unique<BufferedCapture>(std::move(file));
    }
    bool StartReader() override { return true; }

private:
    std::string m_path;
    bool m_flushLines;
};

void Capture(benchmark::State& state, bool flushLines)
{
    const std::string path = std::string(P_tmpdir) + "/clam-capture-bench.txt";
    LineStore lines;
    AcquisitionControl control(lines);
    ReadyPort port;
    BenchHost host(path, flushLines);
    for (auto _ : state) {
        control.Test(port, "COM1", host);
        control.RunReader([] {});
        control.Quit();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kLinesPerStream);
    state.SetBytesProcessed(state.iterations() * kLinesPerStream * static_cast<std::int64_t>(kRecord.size()));
    state.SetLabel("items = lines");
}

void BM_CaptureEachLineFlushed(benchmark::State& state)
{
    Capture(state, true);
}
BENCHMARK(BM_CaptureEachLineFlushed);

void BM_CaptureLeftToTheBuffer(benchmark::State& state)
{
    Capture(state, false);
}
BENCHMARK(BM_CaptureLeftToTheBuffer);

}  // namespace

BENCHMARK_MAIN();
