// Feeding a whole capture file through the reader or the analysis at full speed.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "tool/platform/Files.h"

#include <string>

// Reads to the end of what is there now; a last line without LF is left unfinished.
template <class Consumer>
void FeedCapture(CaptureInput& input, Consumer& consumer)
{
    for (;;) {
        const std::vector<std::uint8_t>& chunk = input.Read();
        if (chunk.empty())
            return;
        consumer.Feed(chunk.data(), chunk.size());
    }
}

// What was not turned into values, for standard error; empty when every line carried values.
std::string LostLinesNote(const CaptureReader& reader);
