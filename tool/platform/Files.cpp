/*
 * Reads a capture in chunks and gathers output in a buffer, which for an ordinary file gets its
 * real name only at Commit. CaptureInput::Read refills one buffer, so a chunk holds until the next
 * call. OutputFile takes bytes through Write, or through Reserve and then Advance, and writes them
 * out when room runs short. Commit flushes, closes and renames in that order; if it is not
 * reached, the destructor removes the temporary file. Standard streams are never closed here.
 */
#include "tool/platform/Files.h"

#include "tool/platform/CaptureFile.h"
#include "tool/platform/OutputTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kBufferSize = 1 << 20;

std::string TemporaryName(const std::string& path)
{
    // Random, so that two runs with the same target are unlikely to share a name: 255 gives
    // ".000000ff.tmp". Only the end of the path changes, so the later rename stays within one
    // folder.
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    return path + suffix;
}

} // namespace

void MakeBinary(std::FILE* file)
{
#ifdef _WIN32
    _setmode(_fileno(file), _O_BINARY);
#else
    (void)file;
#endif
}

std::string FolderOf(const std::string& path)
{
    const std::filesystem::path split(path);
    return split.has_parent_path() ? split.parent_path().string() : ".";
}

IoError::IoError(const std::string& path, int error) : std::runtime_error(path + ": " + std::strerror(error)) {}

IoError::IoError(const std::string& path, const std::string& reason) : std::runtime_error(path + ": " + reason) {}

CaptureInput::CaptureInput(const std::string& path) : m_path(path), m_chunk(kChunkSize)
{
    if (path == "-") {
        m_file = stdin;
        MakeBinary(m_file);
        return;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw IoError(path, EISDIR);
    m_file = OpenCaptureStream(path);
    m_owned = true;
    if (std::filesystem::is_regular_file(path, error)) {
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error)
            m_left = size;
    }
}

CaptureInput::~CaptureInput()
{
    if (m_owned)
        std::fclose(m_file);
}

const std::vector<std::uint8_t>& CaptureInput::Read()
{
    // Sized anew each time because the last read may have shrunk it. A regular file of 2.5 MiB
    // gives chunks of 1, 1 and 0.5 MiB, then an empty one, for which fread is not called.
    m_chunk.resize(m_left ? static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, *m_left)) : kChunkSize);
    if (!m_owned) {
        // Standard input: what has come, so that a pipe's bytes go on at once and a stop request
        // finds the reader in a plain read of the system's, never in the C library's wait for a
        // whole chunk.
        std::string error;
        const long long got =
            ReadStandardInput(reinterpret_cast<char*>(m_chunk.data()), m_chunk.size(), error);
        if (got < 0)
            throw IoError(m_path, error);
        m_chunk.resize(static_cast<std::size_t>(got));
        return m_chunk;
    }
    const std::size_t got = m_chunk.empty() ? 0 : std::fread(m_chunk.data(), 1, m_chunk.size(), m_file);
    // Bytes read before an error are handed out first; only a read that gives nothing throws.
    if (got == 0 && std::ferror(m_file))
        throw IoError(m_path, errno);
    m_chunk.resize(got);
    if (m_left)
        *m_left -= got;
    return m_chunk;
}

OutputFile::OutputFile(const std::string& path) : m_path(path), m_buffer(kBufferSize)
{
    if (path == "-") {
        m_file = stdout;
        MakeBinary(m_file);
        return;
    }
    const OutputTarget target = ResolveOutput(path);
    if (target.kind == OutputKind::Direct) {
        m_file = std::fopen(target.path.c_str(), "wb");
        if (m_file == nullptr)
            throw IoError(path, errno);
    } else {
        m_target = target.path;
        m_temporary = TemporaryName(m_target);
        // Registered before it exists: a stop at any moment from here on leaves nothing behind.
        m_removedOnStop.emplace(m_temporary);
        m_file = CreateTemporary(m_temporary, path);
    }
    m_owned = true;
}

OutputFile::~OutputFile()
{
    // Closed before it is removed, as Windows does not delete a file held open this way.
    if (m_owned && m_file != nullptr)
        std::fclose(m_file);
    if (!m_temporary.empty())
        std::remove(m_temporary.c_str());
}

char* OutputFile::Reserve(std::size_t size)
{
    // m_used never exceeds the buffer's size, so the difference cannot wrap. With 1048000 of
    // 1048576 bytes used, 576 are left and a request for 1000 flushes first. The pointer returned
    // holds until the next Reserve or Write.
    if (m_buffer.size() - m_used < size) {
        Flush();
        if (m_buffer.size() < size)
            m_buffer.resize(size);
    }
    return m_buffer.data() + m_used;
}

void OutputFile::Write(const char* data, std::size_t size)
{
    if (size == 0)
        return;
    std::memcpy(Reserve(size), data, size);
    m_used += size;
}

void OutputFile::Flush()
{
    if (m_used > 0 && std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
        throw IoError(m_path, errno);
    m_used = 0;
}

void OutputFile::Commit()
{
    Flush();
    if (std::fflush(m_file) != 0)
        throw IoError(m_path, errno);
    if (!m_owned)
        return;
    // The stream is gone even when fclose fails, so the member is cleared first and the destructor
    // does not close it twice.
    if (std::fclose(std::exchange(m_file, nullptr)) != 0)
        throw IoError(m_path, errno);
    if (m_temporary.empty())
        return;
    std::error_code error;
    std::filesystem::rename(m_temporary, m_target, error);
    if (error)
        throw IoError(m_path, error.message());
    // Only after the rename: had it failed, the name kept here would let the destructor remove the
    // file.
    m_temporary.clear();
    m_removedOnStop.reset();
}
