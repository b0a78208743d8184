// Transmitter: the bytes on their way to the far end: queued, written as fast as the terminal takes
// them, counted, and copied into the transmit log.
#pragma once

#include "sim/UniqueFd.h"

#include <cstdint>
#include <string>
#include <string_view>

class Transmitter {
public:
    bool OpenLog(const std::string& path, std::string& error);

    void Queue(std::string_view bytes) { m_queue.append(bytes.data(), bytes.size()); }
    std::size_t Queued() const { return m_queue.size() - m_head; }
    std::string_view Pending() const { return std::string_view(m_queue).substr(m_head); }

    // Writes what the terminal takes now without waiting; false when the terminal has failed.
    bool Flush(int fd);
    // After a stop: the line that is partly out is finished, everything after it dropped.
    void FinishLine();
    void Clear();

    std::uint64_t BytesSent() const { return m_sent; }

private:
    void WriteLog(const char* bytes, std::size_t count);

    std::string m_queue;
    std::size_t m_head = 0;  // first byte not yet written
    bool m_atLineStart = true;
    std::uint64_t m_sent = 0;
    UniqueFd m_log;
    std::string m_logPath;
};
