/*
 * Collects record bytes in a buffer, converting line ends as they enter, and passes them on in
 * large writes. Write calls Drain once the buffer is full enough; Finish drains the rest, closes
 * the file and reports the outcome. The first error stays in m_errno, and from then on Drain
 * discards the buffer, so a caller may keep writing and learn of the failure later.
 */
#include "sim/CaptureWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Writes this large keep a big capture quick to make.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

std::optional<CaptureWriter> CaptureWriter::Open(const std::string& path, WriteForm form, std::string& error)
{
    if (path == "-")
        return CaptureWriter(UniqueFd(), "standard output", form, false);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    // Keeps Finish from unlinking a device or pipe given as the path; a failed fstat counts as not
    // regular.
    const bool regular = ::fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode);
    return CaptureWriter(std::move(fd), path, form, regular);
}

CaptureWriter::CaptureWriter(UniqueFd fd, std::string path, WriteForm form, bool regular)
    : m_fd(std::move(fd)), m_path(std::move(path)), m_form(form), m_regular(regular)
{
    m_buffer.reserve(kChunk + kChunk / 4);
}

void CaptureWriter::Write(std::string_view bytes)
{
    if (m_form == WriteForm::Wire) {
        m_buffer.append(bytes.data(), bytes.size());
    } else {
        // Each LF gains a CR, even one that already follows a CR: "a\r\n" becomes "a\r\r\n".
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t lf = bytes.find('\n', start);
            if (lf == std::string_view::npos) {
                m_buffer.append(bytes.data() + start, bytes.size() - start);
                break;
            }
            m_buffer.append(bytes.data() + start, lf - start);
            m_buffer += "\r\n";
            start = lf + 1;
        }
    }
    if (m_buffer.size() >= kChunk)
        Drain();
}

void CaptureWriter::Drain()
{
    const int fd = m_fd ? m_fd.Get() : STDOUT_FILENO;
    std::size_t done = 0;
    while (m_errno == 0 && done < m_buffer.size()) {
        const ssize_t written = ::write(fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO takes its place and ends the loop instead
        // of letting it spin.
        if (written <= 0)
            m_errno = written < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(written);
    }
    // Counts the bytes the system accepted, added CRs included, even when a later part of the
    // buffer failed.
    m_written += done;
    m_buffer.clear();
}

bool CaptureWriter::Finish(std::string& error)
{
    Drain();
    // A file system may report a lost write only when the file is closed.
    if (m_fd && ::close(m_fd.Release()) != 0 && m_errno == 0)
        m_errno = errno;
    if (m_errno == 0)
        return true;
    error = "cannot write " + m_path + ": " + std::strerror(m_errno);
    if (m_regular)
        ::unlink(m_path.c_str());
    return false;
}
