/*
 * Drains a byte queue into a descriptor and copies to the log just what each write accepted, so
 * the log matches what went out even when a write is partial. Written bytes stay at the front of
 * the queue behind a head offset, which saves moving the rest after each write. Whether the last
 * byte out ended a line is remembered, so that a stop can cut the queue at a line boundary.
 */
#include "sim/Transmitter.h"

#include "sim/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Large writes keep a flood cheap; the terminal takes what it can of each.
constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

bool Transmitter::OpenLog(const std::string& path, std::string& error)
{
    m_log.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!m_log) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    m_logPath = path;
    return true;
}

bool Transmitter::Flush(int fd)
{
    while (Queued() > 0) {
        const ssize_t written = ::write(fd, m_queue.data() + m_head, std::min(Queued(), kWriteChunk));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // A queue that is topped up while it drains never empties: drop what is out.
            if (m_head > 4 * kWriteChunk && 2 * m_head > m_queue.size()) {
                // Erasing waits until the written part is over 256 KiB and more than half the
                // queue, so fewer bytes are moved than are freed.
                m_queue.erase(0, m_head);
                m_head = 0;
            }
            // EAGAIN means the descriptor is full for now: the rest stays queued for the next
            // call, and this is no failure.
            return errno == EAGAIN;
        }
        WriteLog(m_queue.data() + m_head, static_cast<std::size_t>(written));
        m_head += static_cast<std::size_t>(written);
        m_sent += static_cast<std::uint64_t>(written);
        m_atLineStart = m_queue[m_head - 1] == '\n';
    }
    Clear();
    return true;
}

// With nothing of the next line out, the whole queue goes. If a line is partly out but its end is
// not queued, the queue stays as it is.
void Transmitter::FinishLine()
{
    if (m_atLineStart) {
        Clear();
        return;
    }
    const std::size_t lineEnd = m_queue.find('\n', m_head);
    if (lineEnd != std::string::npos)
        m_queue.resize(lineEnd + 1);
}

void Transmitter::Clear()
{
    m_queue.clear();
    m_head = 0;
}

void Transmitter::WriteLog(const char* bytes, std::size_t count)
{
    while (m_log && count > 0) {
        const ssize_t written = ::write(m_log.Get(), bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            Log("cannot write %s: %s; the transmit log ends here", m_logPath.c_str(), std::strerror(errno));
            // Closing the log ends the copying for good, while sending carries on without it.
            m_log.Reset();
            return;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}
