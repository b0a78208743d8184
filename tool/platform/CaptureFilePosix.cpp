/*
 * Reads captures through POSIX descriptors. Open takes a descriptor and records the file's
 * identity, which then stays fixed, while Size and ReadAt ask the system afresh through that
 * descriptor. ProbePath looks at the path instead, so comparing its identity with the open file's
 * tells whether the name now belongs to another file.
 */
#include "tool/platform/CaptureFile.h"

#include "tool/platform/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity IdentityOf(const struct stat& info)
{
    // An inode number is unique only within its device, so both are needed.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

PathStatus ProbePath(const std::string& path)
{
    PathStatus status;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file counts as missing too.
        status.kind = errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Error;
        status.error = std::strerror(errno);
        return status;
    }
    status.identity = IdentityOf(info);
    status.kind = S_ISREG(info.st_mode) ? PathKind::File : S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
    return status;
}

bool CaptureFile::Open(const std::string& path, std::string& error)
{
    Close();
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_identity = IdentityOf(info);
    return true;
}

void CaptureFile::Close()
{
    // The -1 mark makes a second Close harmless, which Open and the destructor rely on.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_identity = {};
}

bool CaptureFile::IsOpen() const
{
    return m_fd >= 0;
}

void CaptureFile::Rest()
{
    // An open file is renamed, removed and replaced by name as freely as one that is not.
}

bool CaptureFile::Size(std::uint64_t& size, std::string& error) const
{
    struct stat info;
    if (::fstat(m_fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

long long CaptureFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) const
{
    for (;;) {
        // pread takes its own offset and moves no file position, so calls are independent of each
        // other. It may return fewer bytes than asked for; a signal before any byte arrives
        // (EINTR) only repeats the call.
        const ssize_t got = ::pread(m_fd, buffer, count, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

long long ReadStandardInput(char* buffer, std::size_t count, std::string& error)
{
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, count);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

std::FILE* OpenCaptureStream(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw IoError(path, errno);
    return file;
}
