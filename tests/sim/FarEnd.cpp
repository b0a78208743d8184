/*
 * Plays the program at the other end of the simulator's terminal. One helper waits for input and
 * appends it to a buffer, from which the reading calls then take a period's worth, a line or a
 * number of bytes, leaving the rest for the next call. The hang-up check reads the descriptor
 * directly and bypasses that buffer.
 */
#include "FarEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

// O_NOCTTY keeps the terminal from becoming the test's controlling terminal. A failed open leaves
// a negative descriptor, which IsOpen reports; nothing is thrown.
FarEnd::FarEnd(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    termios settings{};
    if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
}

FarEnd::~FarEnd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Makes a single attempt: a partial write on the non-blocking descriptor throws instead of being
// retried.
void FarEnd::Send(std::string_view bytes) const
{
    if (::write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write to the simulator's terminal");
}

bool FarEnd::Fill(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{m_fd, POLLIN, 0};
    // The remaining time is held at 0 or above, because a negative time-out would make poll wait
    // without end.
    if (::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0 || !(fd.revents & POLLIN))
        return false;
    char bytes[65536];
    const ssize_t count = ::read(m_fd, bytes, sizeof bytes);
    if (count <= 0)
        return false;
    m_buffer.append(bytes, static_cast<std::size_t>(count));
    return true;
}

std::string FarEnd::ReadFor(std::chrono::milliseconds period)
{
    const auto deadline = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < deadline)
        Fill(deadline);
    return std::exchange(m_buffer, std::string());
}

std::optional<std::string> FarEnd::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end;
    // Gives up only when nothing came and the deadline has passed. An unfinished line stays in the
    // buffer, so a later call can still complete it.
    while ((end = m_buffer.find('\n')) == std::string::npos)
        if (!Fill(deadline) && std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    std::string line = m_buffer.substr(0, end + 1);
    m_buffer.erase(0, end + 1);
    return line;
}

std::string FarEnd::ReadBytes(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_buffer.size() < count && (Fill(deadline) || std::chrono::steady_clock::now() < deadline)) {
    }
    std::string bytes = m_buffer.substr(0, count);
    m_buffer.erase(0, bytes.size());
    return bytes;
}

bool FarEnd::SeesHangup(std::chrono::milliseconds timeout)
{
    pollfd fd{m_fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        fd.revents = 0;
        // Waiting in slices of 50 ms keeps the deadline in force. Input that arrives meanwhile is
        // read and dropped, and a read of 0 bytes counts as a hang-up too.
        if (::poll(&fd, 1, 50) > 0) {
            if (fd.revents & POLLHUP)
                return true;
            char bytes[4096];
            if (::read(m_fd, bytes, sizeof bytes) == 0)
                return true;
        }
    }
    return false;
}
