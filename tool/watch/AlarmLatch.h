// AlarmLatch: the last group alarm, kept after it has cleared until someone acknowledges it, with
// who did and when. Episodes are told apart by their first record; one that begins before the
// latched one (the history read again after a restart) leaves it as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct LatchedAlarm {
    std::string start;  // its first record's time as the rows write it; "" when not known
    std::uint64_t startLine = 0;
    std::string end;    // "" while it stands, or when the end's time is not known
    bool standing = true;
    std::uint16_t animals = 0;  // the closed animals when it was raised, bit n-1 for clam n
    std::string by;             // who acknowledged it; "" until someone has
    std::string at;             // when, by the machine's clock
    bool Acknowledged() const { return !by.empty(); }
};

class AlarmLatch {
public:
    // True when the latch changed.
    bool Raise(const std::string& start, std::uint64_t startLine, std::uint16_t animals);
    // The end of the episode that began at (start, startLine); another's leaves the latch as it is.
    bool Clear(const std::string& start, std::uint64_t startLine, const std::string& end);
    // False when nothing is latched, or it was acknowledged already.
    bool Acknowledge(const std::string& by, const std::string& at);
    // What a state file kept; the history read again finds its episode by its start.
    void Restore(const LatchedAlarm& latched) { m_latched = latched; }
    const std::optional<LatchedAlarm>& Latched() const { return m_latched; }

private:
    std::optional<LatchedAlarm> m_latched;
};
