#include "sim/ControlChannel.h"

#include "sim/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A command is a few words; a longer run without a line end is not a command.
constexpr std::size_t kMaxLine = 4096;

}  // namespace

ControlChannel ControlChannel::StandardInput()
{
    // A duplicate, so the channel can close its end without closing the process's standard input.
    return ControlChannel(UniqueFd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)), "stdin");
}

std::optional<ControlChannel> ControlChannel::Fifo(const std::string& path, std::string& error)
{
    bool made = false;
    if (::mkfifo(path.c_str(), 0600) == 0)
        made = true;
    else if (errno != EEXIST) {
        error = "cannot make the FIFO " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Open for writing too, so writers can come and go without the FIFO ever reading as ended.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISFIFO(status.st_mode)) {
        error = fd ? path + " is not a FIFO" : "cannot open " + path + ": " + std::strerror(errno);
        if (made)
            ::unlink(path.c_str());
        return std::nullopt;
    }
    ControlChannel channel(std::move(fd), "fifo");
    if (made)
        channel.m_madePath = path;
    return channel;
}

ControlChannel::ControlChannel(ControlChannel&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_name(std::move(other.m_name)), m_pending(std::move(other.m_pending)),
      m_madePath(std::exchange(other.m_madePath, std::string()))
{
}

ControlChannel::~ControlChannel()
{
    if (!m_madePath.empty())
        ::unlink(m_madePath.c_str());
}

std::vector<std::string> ControlChannel::ReadLines()
{
    std::vector<std::string> lines;
    char buffer[1024];
    const ssize_t count = ::read(m_fd.Get(), buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return lines;
    if (count <= 0) {
        // EIO: a background process may not read its terminal.
        Log("%s ended (%s): no more control commands from it", m_name.c_str(),
            count == 0 ? "end of input" : std::strerror(errno));
        m_fd.Reset();
        buffer[0] = '\n';
        m_pending.append(buffer, 1);
    } else {
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }

    std::size_t start = 0;
    for (std::size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = m_pending.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    m_pending.erase(0, start);
    if (m_pending.size() > kMaxLine) {
        Log("%s: dropped %zu bytes without a line end", m_name.c_str(), m_pending.size());
        m_pending.clear();
    }
    return lines;
}
