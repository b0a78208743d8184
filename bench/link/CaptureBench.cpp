// What the capture costs the reader on its byte path, natively: each line handed to the system at
// its line feed (the program's capture), each line written through to the disk, or every line
// left to the runtime's buffer. CaptureLines measures the same under Wine.
#include "CaptureStream.h"

#include <benchmark/benchmark.h>

namespace {

void Capture(benchmark::State& state, LineEnd lineEnd)
{
    const std::string path = std::string(P_tmpdir) + "/clam-capture-bench.txt";
    LineStore lines;
    AcquisitionControl control(lines);
    ReadyPort port;
    BenchHost host(path, lineEnd);
    for (auto _ : state)
        CaptureOneStream(control, port, host);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kLinesPerStream);
    state.SetBytesProcessed(state.iterations() * kLinesPerStream * static_cast<std::int64_t>(kRecord.size()));
    state.SetLabel("items = lines");
}

void BM_CaptureEachLineToTheSystem(benchmark::State& state)
{
    Capture(state, LineEnd::ToTheSystem);
}
BENCHMARK(BM_CaptureEachLineToTheSystem);

void BM_CaptureEachLineToTheDisk(benchmark::State& state)
{
    Capture(state, LineEnd::ToTheDisk);
}
BENCHMARK(BM_CaptureEachLineToTheDisk);

void BM_CaptureLeftToTheBuffer(benchmark::State& state)
{
    Capture(state, LineEnd::LeftToTheBuffer);
}
BENCHMARK(BM_CaptureLeftToTheBuffer);

}  // namespace

BENCHMARK_MAIN();
