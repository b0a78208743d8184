// A station's history: one or more captures read as one, in the order of their first record's
// time. Where the bytes come from (capture files, the station store) is the source's business; the
// reader and the analysis only hear which capture, and from which of its lines, comes next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// --from / --to: records whose time is at or after `from` and before `to`, as Timestamp::Instant()
// of the record's time with the station's offset applied to a time without a zone. A side that is
// not given is open.
struct TimeRange
{
    std::optional<double> from;
    std::optional<double> to;

    bool Holds(double instant) const { return (!from || instant >= *from) && (!to || instant < *to); }
    // Whether [first, last] of a capture or a block meets the range.
    bool Meets(double first, double last) const { return (!from || last >= *from) && (!to || first < *to); }
};

// What a history is fed into: each piece of a capture is begun before its bytes.
class HistoryTarget
{
public:
    // The bytes that follow are capture `capture` (an index into the source's names) from its
    // line `firstLine` on, a line end before them. A capture that follows another one is a new
    // acquisition in the same history: its lines count from its own first line, the clock goes on.
    virtual void BeginCapture(std::uint32_t capture, std::uint64_t firstLine) = 0;
    virtual void Feed(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~HistoryTarget() = default;
};

class HistorySource
{
public:
    virtual ~HistorySource() = default;
    // The captures' names as the rows' "file" column gives them, by index.
    virtual const std::vector<std::string>& Names() const = 0;
    // Hands the whole history (or what the range asks of it) to the target, in order; an error of
    // the platform or the store is thrown, with the capture or store named.
    virtual void Feed(HistoryTarget& target) = 0;
};
