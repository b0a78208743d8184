// Reads a range of a station store through its history, once for its bytes alone and once through
// the analysis, as a reading command does; prints the lines, the bytes and the seconds of each.
// Usage: bench_station_read STORE FROM TO   (times as "2025-06-15 00:00:00")
#include "analysis/CaptureAnalysis.h"
#include "station/StationStore.h"
#include "station/StoreHistory.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Bytes : HistoryTarget
{
    void BeginCapture(std::uint32_t, std::uint64_t) override {}
    void Feed(const std::uint8_t*, std::size_t size) override { bytes += size; }

    std::uint64_t bytes = 0;
};

double Since(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

struct Counting : AnalysisListener, HistoryTarget
{
    explicit Counting(const AnalysisSettings& settings) : analysis(settings, *this) {}
    void OnRecord(const CaptureRecord&, const Behaviour&) override { ++lines; }
    void OnEvent(const BehaviourEvent&) override { ++events; }
    // Each piece analysed afresh: the timing, not the analysis across pieces, is what is measured.
    void BeginCapture(std::uint32_t, std::uint64_t) override
    {
        analysis.Restart();
        ++pieces;
    }
    void Feed(const std::uint8_t* data, std::size_t size) override
    {
        bytes += size;
        analysis.Feed(data, size);
    }

    CaptureAnalysis analysis;
    std::uint64_t lines = 0;
    std::uint64_t events = 0;
    std::uint64_t pieces = 0;
    std::uint64_t bytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: bench_station_read STORE FROM TO\n", stderr);
        return 2;
    }
    const std::optional<Timestamp> from = ParseTimestamp(std::string(argv[2]));
    const std::optional<Timestamp> to = ParseTimestamp(std::string(argv[3]));
    if (!from || !to) {
        std::fputs("bench_station_read: FROM and TO are times such as \"2025-06-15 00:00:00\"\n", stderr);
        return 2;
    }
    TimeRange range;
    range.from = from->Instant();
    range.to = to->Instant();
    try {
        auto started = std::chrono::steady_clock::now();
        Bytes bytes;
        OpenStoreHistory(argv[1], range)->Feed(bytes);
        const double read = Since(started);
        started = std::chrono::steady_clock::now();
        Counting counting{AnalysisSettings()};
        OpenStoreHistory(argv[1], range)->Feed(counting);
        counting.analysis.Finish();
        std::printf("%llu bytes read in %.3f s; %llu lines (%llu pieces, %llu events) analysed in %.3f s\n",
                    static_cast<unsigned long long>(bytes.bytes), read,
                    static_cast<unsigned long long>(counting.lines), static_cast<unsigned long long>(counting.pieces),
                    static_cast<unsigned long long>(counting.events), Since(started));
    } catch (const StoreError& error) {
        std::fprintf(stderr, "bench_station_read: %s\n", error.what());
        return 1;
    }
    return 0;
}
