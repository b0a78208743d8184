/*
 * Finds the name an output path finally stands for, following symbolic links one at a time, and
 * opens the temporary file under a name nobody else holds. Failures carry the name the caller
 * passed, not the link or temporary name where they arose.
 */
#include "tool/platform/OutputTarget.h"

#include "tool/platform/Files.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

// What the link names, taken from the link's folder when relative.
std::string LinkTarget(const std::string& link, const std::string& name)
{
    char text[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
    if (length < 0)
        throw IoError(name, errno);
    const std::string target(text, static_cast<std::size_t>(length));
    if (target.front() == '/')
        return target;
    // Without a slash rfind gives npos, and npos + 1 is 0, so the prefix is empty: `out/a` naming
    // `b` gives `out/b`, plain `a` gives `b`.
    return link.substr(0, link.rfind('/') + 1) + target;
}

}  // namespace

OutputTarget ResolveOutput(const std::string& path)
{
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0) {
            // A dangling link ends here too: the file is then created where the link points.
            if (errno == ENOENT)
                return {OutputKind::Replaced, at};
            throw IoError(path, errno);
        }
        if (S_ISDIR(info.st_mode))
            throw IoError(path, EISDIR);
        if (!S_ISLNK(info.st_mode))
            return {S_ISREG(info.st_mode) ? OutputKind::Replaced : OutputKind::Direct, at};
        if (links == kMaxLinks)
            throw IoError(path, ELOOP);
        at = LinkTarget(at, path);
    }
}

std::FILE* CreateTemporary(const std::string& temporary, const std::string& name)
{
    // O_EXCL refuses an existing name, even a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw IoError(name, errno);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // Kept first, as close and unlink may change errno.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw IoError(name, error);
    }
    return file;
}
