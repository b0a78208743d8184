// SelfRun: this program run again on arguments of its own (no shell between), its standard output
// and error read back. The station page's ranges are answered by the very commands that answer
// them on a command line. POSIX only: the page is not part of the Windows build.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct SelfRunOutcome {
    enum class End { Exited, Signalled, TimedOut, TooLarge, NotStarted };
    End end = End::NotStarted;
    int code = 0;       // exit status, or the signal's number
    std::string output; // standard output, whole (at most `maxOutput`)
    std::string errors; // the first bytes of standard error
};

// Ended after `timeout`, or once its output grows past `maxOutput`.
SelfRunOutcome RunSelf(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                       std::size_t maxOutput);
