// CaptureBench's streams under Wine, timed without a benchmark library: the cost of a line on
// the reader's byte path when each line is handed to the system at its line feed (the program's
// capture), written through to the disk, or left in the runtime's buffer, and the flood that the
// capture alone would keep up with (the reader's reads come on top: flood.sh). The capture goes
// to clam-capture-lines.txt in the current directory, on the disk that the program's capture
// would be on. Argument: the number of streams of each kind (default 20).
#include "CaptureStream.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kLineBytesPerSecond = 1920.0;   // 19200 baud, 10 bits a byte

// The median time of a line, in microseconds, over the streams.
double MedianLineMicroseconds(LineEnd lineEnd, int streams)
{
    LineStore lines;
    AcquisitionControl control(lines);
    ReadyPort port;
    BenchHost host("clam-capture-lines.txt", lineEnd);
    std::vector<double> perLine;
    for (int i = 0; i < streams; ++i) {
        const auto start = std::chrono::steady_clock::now();
        CaptureOneStream(control, port, host);
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        perLine.push_back(took.count() / kLinesPerStream);
    }
    std::remove("clam-capture-lines.txt");
    std::sort(perLine.begin(), perLine.end());
    return perLine[perLine.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int streams = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const struct {
        const char* name;
        LineEnd lineEnd;
    } kinds[] = {{"each line to the system", LineEnd::ToTheSystem},
                 {"each line to the disk", LineEnd::ToTheDisk},
                 {"left to the buffer", LineEnd::LeftToTheBuffer}};
    std::printf("%d streams of %d lines of %zu bytes each, median per line:\n", streams, kLinesPerStream,
                kRecord.size());
    for (const auto& kind : kinds) {
        const double micros = MedianLineMicroseconds(kind.lineEnd, streams);
        const double bytesPerSecond = kRecord.size() * 1e6 / micros;
        std::printf("  %-24s %8.1f us a line: %6.0f x %.0f B/s\n", kind.name, micros,
                    bytesPerSecond / kLineBytesPerSecond, kLineBytesPerSecond);
    }
    return 0;
}
