/*
 * Publishes the current terminal under a fixed path. PointAt remembers the target it set, and
 * Remove deletes the link only while it still leads to that target, so a link taken over by
 * another process survives.
 */
#include "sim/PortLink.h"

#include "sim/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string ReadLink(const std::string& path)
{
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

bool PortLink::PointAt(const std::string& target, std::string& error)
{
    struct stat status{};
    if (::lstat(m_path.c_str(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) {
            error = "refusing to replace " + m_path + ": it exists and is not a symbolic link";
            return false;
        }
        // Logged only when this object has no link of its own yet; replacing its own link at a
        // reopen goes unmentioned.
        if (m_target.empty())
            Log("replacing the link %s -> %s", m_path.c_str(), ReadLink(m_path).c_str());
    }
    // A temporary link renamed over the old one: the far end never finds the path missing.
    const std::string temporary = m_path + ".clamsim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        error = "cannot link " + m_path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // Set only after the rename, so a failed attempt leaves the earlier target on record for
    // Remove.
    m_target = target;
    return true;
}

void PortLink::Remove()
{
    if (m_target.empty())
        return;
    if (ReadLink(m_path) == m_target)
        ::unlink(m_path.c_str());
    m_target.clear();
}
