#include "link/KeptCapture.h"

#include <cstdio>

namespace {

// Captures kept at one second of last write: each acquisition takes at least an operator's few
// clicks, so this many is a file system that reports every name taken.
constexpr unsigned kMostCopies = 1000;

}  // namespace

std::string KeptCaptureName(const std::string& name, const LocalStamp& stamp, unsigned copy)
{
    // The extension is the file name's own, never a dot in a folder above it.
    const std::size_t folderEnd = name.find_last_of("/\\");
    const std::size_t fileStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= fileStart)
        dot = name.size();

    char middle[40];
    std::snprintf(middle, sizeof middle, "-%04d%02d%02d-%02d%02d%02d", stamp.year, stamp.month, stamp.day,
                  stamp.hour, stamp.minute, stamp.second);
    std::string kept = name.substr(0, dot) + middle;
    if (copy > 1)
        kept += "-" + std::to_string(copy);
    return kept + name.substr(dot);
}

bool KeepCapture(const std::string& name, const LocalStamp& stamp,
                 const std::function<MoveResult(const std::string& keptName)>& move)
{
    for (unsigned copy = 1; copy <= kMostCopies; ++copy) {
        switch (move(KeptCaptureName(name, stamp, copy))) {
        case MoveResult::Moved:
            return true;
        case MoveResult::Failed:
            return false;
        case MoveResult::NameTaken:
            break;
        }
    }
    return false;
}
