// WatchState: what the watch has told its outlets and still stands, kept in a small file beside
// the capture, so that a watch started again neither announces again what still stands nor leaves
// without its end what cleared while it was away. The file tells which acquisition it belongs to.
#pragma once

#include "tool/watch/AlarmLatch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Tells one acquisition from another: how many bytes of the capture were seen and a hash of the
// first ones. A capture that holds at least as many and begins with the same bytes is the same
// acquisition grown on; one emptied and written again by a new "Test" is not.
class AcquisitionMark {
public:
    static constexpr std::size_t kHead = 4096;

    struct Stamp {
        std::uint64_t size = 0;
        std::uint64_t head = 0;  // FNV-1a of the first min(size, kHead) bytes
    };

    // The capture's bytes in order, from the first of the acquisition.
    void Add(const char* data, std::size_t size);
    void Reset();
    Stamp Taken() const;
    // True when what has been seen begins with what `earlier` was taken of.
    bool Continues(const Stamp& earlier) const;

private:
    std::string m_head;
    std::uint64_t m_size = 0;
};

struct StateAlarm {
    std::string name;  // "group alarm", "no data", ...
    int clam = 0;      // 0 for the station's or the group's
    std::uint64_t startLine = 0;
    std::string start;  // its episode's first moment as the rows write it; "" when not known
};

struct WatchState {
    AcquisitionMark::Stamp acquisition;
    std::uint64_t lastLine = 0;  // the line of the last record read
    std::vector<StateAlarm> alarms;
    std::optional<LatchedAlarm> latch;  // the group alarm kept until acknowledged
};

// "test.txt" -> "test.txt.watch-state"
std::string DefaultStatePath(const std::string& capture);

struct StateRead {
    std::optional<WatchState> state;  // nothing when there is no file or it cannot be used
    std::string problem;              // why a file that is there cannot be used ("" when it can)
};

// `known`: whether a name is one of the events' names.
StateRead ReadWatchState(const std::string& path, const std::function<bool(const std::string&)>& known);
// Written under a temporary name and renamed into place; only a regular file is replaced.
// Throws IoError.
void WriteWatchState(const std::string& path, const WatchState& state);
