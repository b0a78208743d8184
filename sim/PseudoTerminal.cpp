#include "sim/PseudoTerminal.h"

#include "sim/Log.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The holder's whole life: own session, the terminal as its controlling terminal, then wait
// until the simulator closes the channel (or dies). Runs in the forked child only.
[[noreturn]] void RunHolder(int slave, int channel)
{
    std::signal(SIGHUP, SIG_IGN);  // sent to it when the master closes
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Above the standard streams first, which are about to become /dev/null.
    slave = ::fcntl(slave, F_DUPFD, 3);
    channel = ::fcntl(channel, F_DUPFD, 3);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    // Keep nothing else of the simulator's open: not its log pipe, not the master.
    const unsigned low = static_cast<unsigned>(std::min(slave, channel));
    const unsigned high = static_cast<unsigned>(std::max(slave, channel));
    ::close_range(3, low - 1, 0);
    ::close_range(low + 1, high - 1, 0);
    ::close_range(high + 1, UINT_MAX, 0);

    unsigned char status = 0;
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
        status = static_cast<unsigned char>(errno);
    ssize_t result = ::write(channel, &status, 1);
    unsigned char byte;
    do
        result = ::read(channel, &byte, 1);
    while (result > 0 || (result < 0 && errno == EINTR));
    ::_exit(0);
}

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Open(std::string& error)
{
    std::unique_ptr<PseudoTerminal> terminal(new PseudoTerminal);
    terminal->m_master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    if (!terminal->m_master || ::grantpt(terminal->Master()) != 0 || ::unlockpt(terminal->Master()) != 0 ||
        ::ptsname_r(terminal->Master(), name, sizeof name) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return nullptr;
    }
    terminal->m_slavePath = name;
    terminal->m_slave.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (!terminal->m_slave || ::tcgetattr(terminal->m_slave.Get(), &settings) != 0) {
        error = "cannot open " + terminal->m_slavePath + ": " + std::strerror(errno);
        return nullptr;
    }
    // Raw both ways and no echo, at the instrument's line speed, until the far end sets its own.
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B19200);
    if (::tcsetattr(terminal->m_slave.Get(), TCSANOW, &settings) != 0 ||
        ::fcntl(terminal->Master(), F_SETFL, O_NONBLOCK) != 0) {
        error = "cannot set " + terminal->m_slavePath + " raw: " + std::strerror(errno);
        return nullptr;
    }
    terminal->StartHolder();
    return terminal;
}

void PseudoTerminal::StartHolder()
{
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        Log("no holder for %s: %s", m_slavePath.c_str(), std::strerror(errno));
        return;
    }
    m_holder = ::fork();
    if (m_holder == 0)
        RunHolder(m_slave.Get(), channel[1]);
    ::close(channel[1]);
    m_holderChannel.Reset(channel[0]);
    if (m_holder < 0) {
        Log("no holder for %s: %s", m_slavePath.c_str(), std::strerror(errno));
        m_holderChannel.Reset();
        return;
    }
    unsigned char status = 0;
    ssize_t received;
    do
        received = ::read(m_holderChannel.Get(), &status, 1);
    while (received < 0 && errno == EINTR);
    if (received == 1 && status == 0)
        Log("holding %s as the controlling terminal of process %d", m_slavePath.c_str(), static_cast<int>(m_holder));
    else
        Log("process %d could not take %s as its controlling terminal (%s): a far end that opens it may get "
            "SIGHUP at a hang-up", static_cast<int>(m_holder), m_slavePath.c_str(),
            received == 1 ? std::strerror(status) : "no answer");
}

void PseudoTerminal::WaitUntilRead(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Bytes written to the master reach the slave's input queue a moment later, so an empty
    // queue counts only when it is seen twice.
    int emptySeen = 0;
    while (emptySeen < 2 && std::chrono::steady_clock::now() < deadline) {
        int unread = 0;
        if (::ioctl(m_slave.Get(), FIONREAD, &unread) != 0)
            return;
        emptySeen = unread == 0 ? emptySeen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PseudoTerminal::~PseudoTerminal()
{
    m_master.Reset();
    m_slave.Reset();
    m_holderChannel.Reset();
    if (m_holder > 0)
        while (::waitpid(m_holder, nullptr, 0) < 0 && errno == EINTR) {
        }
}
