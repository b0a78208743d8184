/*
 * Keeps at most one episode, known by its start text and first line together. Raise renews it,
 * ignores an older one or replaces it, while Clear and Acknowledge touch only the episode already
 * latched.
 */
#include "tool/watch/AlarmLatch.h"

#include "analysis/Timestamp.h"

namespace {

// Whether an episode starting at (start, line) began before the latched one: by their times where
// both have one, else by their lines.
bool Before(const std::string& start, std::uint64_t line, const LatchedAlarm& latched)
{
    const std::optional<Timestamp> time = ParseTimestamp(start);
    const std::optional<Timestamp> latchedTime = ParseTimestamp(latched.start);
    if (time && latchedTime)
        return time->Instant() < latchedTime->Instant();
    return line < latched.startLine;
}

}  // namespace

bool AlarmLatch::Raise(const std::string& start, std::uint64_t startLine, std::uint16_t animals)
{
    // The same episode told again stands again without its end, but keeps its animals and its
    // acknowledgement.
    if (m_latched && m_latched->start == start && m_latched->startLine == startLine) {
        const bool changed = !m_latched->standing;
        m_latched->standing = true;
        m_latched->end.clear();
        return changed;
    }
    if (m_latched && Before(start, startLine, *m_latched))
        return false;
    // A later episode takes the place of the latched one even if nobody acknowledged that, and
    // starts unacknowledged itself.
    m_latched = LatchedAlarm{start, startLine, "", true, animals, "", ""};
    return true;
}

bool AlarmLatch::Clear(const std::string& start, std::uint64_t startLine, const std::string& end)
{
    if (!m_latched || !m_latched->standing || m_latched->start != start || m_latched->startLine != startLine)
        return false;
    m_latched->standing = false;
    m_latched->end = end;
    return true;
}

bool AlarmLatch::Acknowledge(const std::string& by, const std::string& at)
{
    if (!m_latched || m_latched->Acknowledged())
        return false;
    // `by` must not be empty, as Acknowledged() goes by it alone.
    m_latched->by = by;
    m_latched->at = at;
    return true;
}
