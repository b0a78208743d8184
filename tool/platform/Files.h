// The program's files: a capture read in chunks, an output written under a temporary name and
// renamed into place only when complete. Failures are IoError with the file name and the reason.
#pragma once

#include "tool/platform/StopSignal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class IoError : public std::runtime_error
{
public:
    // "<path>: <the system's reason for errno>"
    IoError(const std::string& path, int error);
    IoError(const std::string& path, const std::string& reason);
};

// A standard stream passes bytes as they are (on Windows it is text: LF written as CR LF).
void MakeBinary(std::FILE* file);

// The folder that holds what the path names ("." for a bare name).
std::string FolderOf(const std::string& path);

// A capture given by path, or "-" for standard input; read as stored (binary). A regular file is
// read as far as it reached when it was opened: one that grows meanwhile (the monitor writing it)
// gives what it held then, and the reading always ends.
class CaptureInput
{
public:
    explicit CaptureInput(const std::string& path);
    ~CaptureInput();
    CaptureInput(const CaptureInput&) = delete;
    CaptureInput& operator=(const CaptureInput&) = delete;

    // The next chunk; empty at the end.
    const std::vector<std::uint8_t>& Read();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_owned = false;
    std::optional<std::uint64_t> m_left; // of a regular file
    std::vector<std::uint8_t> m_chunk;
};

// The output. A regular file, or a name that does not exist yet, is written as
// "<path>.<random>.tmp" beside it and renamed to path by Commit, so a reader never takes a partial
// file for a whole one; without Commit (a failure, an exception, Ctrl-C or SIGTERM) the temporary
// file is removed. A symbolic link is written through: the rename happens beside the file it
// names (which may not exist yet), and the link stays. A device, a pipe or a socket is written
// directly. A folder is refused. "-" writes to standard output.
class OutputFile
{
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Room for at least `size` more bytes at Cursor(); Advance(n) after writing n of them.
    char* Reserve(std::size_t size);
    void Advance(std::size_t size) { m_used += size; }
    void Write(const char* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Commit();

private:
    void Flush();

    std::string m_path;
    std::string m_target;     // what the rename replaces
    std::string m_temporary;  // until renamed or removed
    std::optional<RemovedOnStop> m_removedOnStop;
    std::FILE* m_file = nullptr;
    bool m_owned = false;     // not standard output
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};
