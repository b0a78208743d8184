// CaptureFile: the platform's view of a capture that another process writes, empties or replaces
// while it is read: the file by its path, and an open file by its identity, size and bytes; and a
// capture that comes on standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Tells one file from another that later takes its name.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

enum class PathKind { File, Missing, Directory, Other, Error };

struct PathStatus {
    PathKind kind = PathKind::Error;
    FileIdentity identity;  // for a File
    std::string error;      // the system's reason for Missing and Error
};

PathStatus ProbePath(const std::string& path);

// An open file, shared so that the writer can go on writing, emptying, renaming and replacing it,
// and read on after a rename.
class CaptureFile {
public:
    CaptureFile() = default;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    ~CaptureFile() { Close(); }

    // False with the system's reason when the path cannot be opened for reading or is a folder.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const;
    // Between two looks. On Windows a file that is open cannot be removed, nor another put in its
    // place, whatever its sharing: the handle is let go, and taken again at the next look from the
    // path, or, once that names another file, from the folder's file of the same identity (the
    // file renamed).
    void Rest();

    FileIdentity Identity() const { return m_identity; }
    bool Size(std::uint64_t& size, std::string& error) const;
    // Bytes read at offset (0 at the end), or -1 with the system's reason.
    long long ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) const;

private:
#ifdef _WIN32
    // The handle, taken again after a rest; false with the system's reason when the file is gone.
    bool Take(std::string& error) const;

    std::string m_path;
    bool m_open = false;
    mutable void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    FileIdentity m_identity;
};

// A capture opened as a stream to be read to its end, shared as CaptureFile is, so that the monitor
// may go on writing it or keep it under a new name at "Test" meanwhile. Throws IoError.
std::FILE* OpenCaptureStream(const std::string& path);

// Waits for bytes on standard input and reads what has come, up to count: the number read, 0 at
// its end, or -1 with the system's reason.
long long ReadStandardInput(char* buffer, std::size_t count, std::string& error);
