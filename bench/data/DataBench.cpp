// Decoding rate of typical and longest lines, and the store's byte rate with a refresh taking
// snapshots alongside. Goal: at least 1,000,000 typical lines per second on one core.
#include "data/DecodeRecord.h"
#include "data/LineStore.h"
#include "tests/data/LongestLine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A leading time stamp and 24 values, as the instrument sends them.
const std::string kTypicalLine =
    "12:00:05,18.42,1523.7,8.91,12.35,7.84,3.2,11.07,0.0,412.5,398.1,405.9,420.3,388.8,401.2,399.7,"
    "415.0,392.4,408.6,411.1,397.3,403.9,409.8,394.2,400.6\r\n";

void Decode(benchmark::State& state, const std::string& line)
{
    ValueFrame frame;
    for (auto _ : state) {
        DecodeRecord(line.c_str(), frame);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = lines");
}

void BM_DecodeTypicalLine(benchmark::State& state)
{
    Decode(state, kTypicalLine);
}
BENCHMARK(BM_DecodeTypicalLine);

void BM_DecodeLongestLine(benchmark::State& state)
{
    Decode(state, LongestLine());
}
BENCHMARK(BM_DecodeLongestLine);

void BM_AppendByteWithSnapshots(benchmark::State& state)
{
    LineStore store;
    std::atomic<bool> stop{false};
    std::thread refresh([&] {
        while (!stop) {
            benchmark::DoNotOptimize(store.Snapshot());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (auto _ : state) {
        for (char byte : kTypicalLine)
            store.AppendByte(static_cast<std::uint8_t>(byte));
    }
    stop = true;
    refresh.join();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTypicalLine.size()));
}
BENCHMARK(BM_AppendByteWithSnapshots);

} // namespace

BENCHMARK_MAIN();
