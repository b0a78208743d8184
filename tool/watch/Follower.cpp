/*
 * Follows a file by its name, one look per Poll. A look opens the file if none is open, checks
 * that the path still names it and that its content was not replaced, then hands the listener what
 * lies past m_offset. The offset, the tail and the backlog's end belong to the content being read
 * and are reset together when a file is opened or starts over. Lose closes the file, so that the
 * next Poll starts again from the path.
 */
#include "tool/watch/Follower.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kTailBytes = 32;

}  // namespace

// m_change is built from m_path, so m_path has to be declared before it in the class.
Follower::Follower(std::string path, FollowerListener& listener)
    : m_path(std::move(path)), m_listener(listener), m_change(m_path), m_buffer(kChunk + kTailBytes)
{
}

void Follower::Report(Problem problem, const std::string& message)
{
    // Only a change of problem is told: a file missing for an hour gives one notice, not one for
    // each look.
    if (problem == m_problem)
        return;
    m_problem = problem;
    m_listener.OnNotice(m_path + ": " + message);
}

bool Follower::Poll()
{
    if (!m_file.IsOpen()) {
        // Set even when the path names nothing yet, so a file that appears later has no backlog
        // and all its bytes are live.
        const bool first = !m_polled;
        m_polled = true;
        const PathStatus path = ProbePath(m_path);
        switch (path.kind) {
        case PathKind::Missing: Report(Problem::Missing, "waiting for the file to appear (" + path.error + ")"); return false;
        case PathKind::Directory: Report(Problem::Directory, "is a directory; waiting for a file in its place"); return false;
        case PathKind::Other: Report(Problem::Other, "is not a regular file; waiting for one in its place"); return false;
        case PathKind::Error: Report(Problem::Unreadable, "cannot be read (" + path.error + "); retrying"); return false;
        case PathKind::File: break;
        }
        std::string error;
        if (!m_file.Open(m_path, error)) {
            Report(Problem::Unreadable, "cannot open (" + error + "); retrying");
            return false;
        }
        m_offset = 0;
        m_tail.clear();
        m_problem = Problem::None;
        // Only what the capture held when the watch began is a backlog.
        std::uint64_t size = 0;
        m_backlogEnd = first && m_file.Size(size, error) ? size : 0;
        // The first file opened continues nothing, so only later ones announce a new acquisition,
        // before any of their bytes.
        if (m_opened) {
            m_listener.OnNewAcquisition();
            m_listener.OnNotice(m_path + ": following a new file; a new acquisition starts");
        } else {
            m_listener.OnNotice(m_path + ": following");
        }
        m_opened = true;
    }
    return Follow();
}

void Follower::Wait(std::chrono::steady_clock::time_point deadline)
{
    // A file that cannot be opened or read may become readable without a change that is told.
    if (m_problem == Problem::Unreadable)
        deadline = std::min(deadline, std::chrono::steady_clock::now() + FileChange::kPollInterval);
    m_change.Wait(deadline);
    // Told when the problem changes, not at each wait; its going away is not told.
    if (m_change.Problem() != m_changeProblem && !m_change.Problem().empty())
        m_listener.OnNotice(m_path + ": its folder cannot be watched for changes (" + m_change.Problem() +
                            "); looking every 0.1 s");
    m_changeProblem = m_change.Problem();
}

bool Follower::Follow()
{
    // True makes the caller look again without waiting, and that look opens what the path names
    // now.
    if (!StillOurs())
        return true;

    std::uint64_t size = 0;
    std::string error;
    if (!m_file.Size(size, error)) {
        Lose(Problem::Unreadable, "cannot read (" + error + "); retrying");
        return false;
    }
    if (size < m_offset) {
        Restart(size == 0 ? "emptied" : "shortened from " + std::to_string(m_offset) + " to " +
                                             std::to_string(size) + " bytes");
    } else if (RewrittenBelow()) {
        Restart("rewritten");
    }
    // After a restart the offset is 0, so this same look already reads the new content from its
    // beginning.
    const bool more = ReadNew(size);
    // ReadNew also returns false after a failed read, which has closed the file; that does not
    // count as caught up.
    if (!more && m_file.IsOpen())
        m_caughtUp = true;
    if (m_file.IsOpen())
        m_file.Rest();
    return more;
}

// The path may name another file by now (renamed away, replaced, removed, made a directory): what
// the old one still holds is read first, then it is let go, and the next poll opens what the path
// names.
bool Follower::StillOurs()
{
    const PathStatus path = ProbePath(m_path);
    if (path.kind == PathKind::File && path.identity == m_file.Identity())
        return true;
    std::uint64_t size = 0;
    std::string error;
    // Repeated because one ReadNew stops at kMaxPerPoll and this file will not be looked at again.
    // One shorter than the offset no longer holds what was being followed and is not read.
    if (m_file.Size(size, error) && size >= m_offset)
        while (ReadNew(size)) {
        }
    switch (path.kind) {
    case PathKind::Missing: Lose(Problem::Missing, "renamed or removed; waiting for the file to appear"); break;
    case PathKind::Directory: Lose(Problem::Directory, "replaced by a directory; waiting for a file in its place"); break;
    case PathKind::File: Lose(Problem::Replaced, "replaced by another file"); break;
    case PathKind::Other: Lose(Problem::Other, "replaced by something that is not a regular file"); break;
    case PathKind::Error: Lose(Problem::Unreadable, "cannot be read (" + path.error + "); retrying"); break;
    }
    return false;
}

void Follower::Lose(Problem problem, const std::string& why)
{
    m_file.Close();
    Report(problem, why);
}

void Follower::Restart(const std::string& why)
{
    // The file stays open and only the reading starts over. The old tail must go, or the next look
    // would compare it with the new content; with no backlog, what is read again counts as live.
    m_offset = 0;
    m_tail.clear();
    m_backlogEnd = 0;
    m_listener.OnNewAcquisition();
    m_problem = Problem::None;
    m_listener.OnNotice(m_path + ": " + why + "; a new acquisition starts");
}

// A file emptied and written again up to or past its old length between two looks does not shrink;
// the bytes last read then no longer stand where they were.
bool Follower::RewrittenBelow()
{
    if (m_tail.empty())
        return false;
    std::string error;
    // The tail ends just before the offset: at offset 100 with 32 bytes kept, bytes 68 to 99 are
    // read again.
    const std::uint64_t at = m_offset - m_tail.size();
    const long long got = m_file.ReadAt(at, m_buffer.data(), m_tail.size(), error);
    // A failed or short read proves no rewrite and does not start a new acquisition.
    return got == static_cast<long long>(m_tail.size()) && std::memcmp(m_buffer.data(), m_tail.data(), m_tail.size()) != 0;
}

bool Follower::ReadNew(std::uint64_t size)
{
    std::size_t total = 0;
    while (m_offset < size && total < kMaxPerPoll) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - m_offset, kChunk));
        std::string error;
        const long long got = m_file.ReadAt(m_offset, m_buffer.data(), want, error);
        if (got < 0) {
            Lose(Problem::Unreadable, "cannot read (" + error + "); retrying");
            return false;
        }
        if (got == 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        const bool live = m_offset >= m_backlogEnd;
        // A read across the backlog's end is handed over in two parts. With the end at 100000 and
        // 65536 bytes read from offset 65536, the first 34464 are old and the other 31072 live.
        if (!live && m_offset + count > m_backlogEnd) {
            const auto old = static_cast<std::size_t>(m_backlogEnd - m_offset);
            m_listener.OnBytes(m_buffer.data(), old, false);
            m_listener.OnBytes(m_buffer.data() + old, count - old, true);
        } else {
            m_listener.OnBytes(m_buffer.data(), count, live);
        }
        m_offset += count;
        total += count;
        const std::size_t keep = std::min(count, kTailBytes);
        // Small reads add up: after two of 20 bytes the tail holds 40 and is cut to the last 32.
        m_tail.insert(m_tail.end(), m_buffer.data() + count - keep, m_buffer.data() + count);
        if (m_tail.size() > kTailBytes)
            m_tail.erase(m_tail.begin(), m_tail.end() - kTailBytes);
    }
    // Also true when the limit for one look was reached, so the caller comes back for the rest.
    return m_offset < size;
}
