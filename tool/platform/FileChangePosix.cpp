/*
 * Sleeps in one poll over three descriptors: the wake eventfd, the stop's descriptor and an
 * inotify instance that watches the file's folder, so that a file renamed away or made again is
 * noticed too. Wait first has Arm set the watch if there is none, then passes folder events to
 * Concerned, which drops those about other names and forgets the watch when the folder goes; the
 * next Wait sets it again. A return means only that a look is due.
 */
#include "tool/platform/FileChange.h"

#include "tool/platform/Files.h"
#include "tool/platform/StopSignalPlatform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Whatever can change what the path names or what the file holds; the folder's own end or move
// too, after which it is watched afresh by its path.
constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                        IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

int Milliseconds(FileChange::Clock::time_point until)
{
    if (until == FileChange::Clock::time_point::max())
        return -1;
    // Rounded up: 0.4 ms left gives 1, where 0 would end the wait before its deadline. A time
    // beyond INT_MAX is cut, so that wait ends early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - FileChange::Clock::now()).count();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

FileChange::FileChange(const std::string& path)
    : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (path.empty())
        return;
    m_folder = FolderOf(path);
    m_name = std::filesystem::path(path).filename().string();
    m_notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_notify < 0)
        m_problem = std::strerror(errno);
    Arm();
}

FileChange::~FileChange()
{
    if (m_notify >= 0)
        ::close(m_notify);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool FileChange::Arm()
{
    if (m_folder.empty() || m_watch >= 0)
        return true;
    // Without inotify the constructor's reason stays in m_problem.
    if (m_notify < 0)
        return false;
    m_watch = ::inotify_add_watch(m_notify, m_folder.c_str(), kFolderEvents);
    m_problem = m_watch < 0 ? std::strerror(errno) : "";
    return m_watch >= 0;
}

bool FileChange::Concerned()
{
    alignas(inotify_event) char buffer[16 * 1024];
    bool concerned = false;
    for (;;) {
        // Read until EAGAIN, since poll would report leftover events at once.
        const ssize_t got = ::read(m_notify, buffer, sizeof buffer);
        if (got <= 0)
            return concerned || (got < 0 && errno != EAGAIN && errno != EINTR);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost and the file's may be among them; this one carries no watch number,
            // so it is tested first.
            if (event->mask & IN_Q_OVERFLOW) {
                concerned = true;
            } else if (event->wd == m_watch && (event->mask & kFolderGone)) {
                // A moved folder would keep its watch under the new path. IN_IGNORED says the
                // system has already dropped it.
                if (!(event->mask & IN_IGNORED))
                    ::inotify_rm_watch(m_notify, m_watch);
                m_watch = -1;
                concerned = true;
            } else if (event->wd == m_watch && event->len > 0 && (m_name.empty() || m_name == event->name)) {
                concerned = true;
            }
        }
    }
}

void FileChange::Wait(Clock::time_point deadline)
{
    // A folder watched anew may have changed while it was not: one more look at once.
    const bool watched = m_watch >= 0 || m_folder.empty();
    if (!Arm())
        deadline = std::min(deadline, Clock::now() + kPollInterval);
    else if (!watched)
        return;
    // poll skips a negative descriptor, so an unwatched folder needs no special case.
    pollfd waits[3] = {{m_wake, POLLIN, 0}, {StopNotedDescriptor(), POLLIN, 0}, {m_watch >= 0 ? m_notify : -1, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(waits, 3, Milliseconds(deadline));
        // A signal (the stop itself, perhaps) or the deadline: the caller looks again.
        if (ready <= 0)
            return;
        if (waits[0].revents) {
            // The read sets the count back to zero; left standing, it would end every later wait.
            std::uint64_t count = 0;
            (void)!::read(m_wake, &count, sizeof count);
            return;
        }
        if (waits[1].revents)
            return;
        if (waits[2].revents && Concerned())
            return;
    }
}

void FileChange::Wake()
{
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
}
