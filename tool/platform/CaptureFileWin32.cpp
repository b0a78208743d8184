/*
 * Reads captures through Win32 handles that can be let go between looks. Open records path and
 * identity and leaves a handle in place; Rest closes that handle but keeps the rest of the state.
 * Size and ReadAt then go through Take, which opens the file again and accepts it only if its
 * identity is the recorded one. So an object can count as open while it holds no handle.
 */
#include "tool/platform/CaptureFile.h"

#include "tool/platform/Files.h"
#include "tool/platform/Win32Support.h"

#include <cerrno>

namespace {

// Shared for reading, writing and deletion: the monitor must stay free to empty, rewrite and
// rename it.
HANDLE OpenShared(const std::string& path, DWORD flags)
{
    return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

// On failure neither output is touched and the system's error code is left for the caller to read.
bool IdentityOf(HANDLE handle, FileIdentity& identity, bool& directory)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves; widening before the shift keeps the high one. High 2
    // and low 5 give 0x200000005.
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

// The file of that identity in the folder, under whatever name it has now; null when none is.
HANDLE FindInFolder(const std::string& folder, const FileIdentity& wanted)
{
    // Names say nothing about identity, so each file in turn is opened and compared until one
    // matches. The caller owns the handle returned.
    WIN32_FIND_DATAA entry;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE found = nullptr;
    do {
        // In this loop continue still runs the condition below, so the search moves on to the next
        // entry.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        Win32Handle candidate(OpenShared(folder + "\\" + entry.cFileName, 0));
        FileIdentity identity;
        bool directory = false;
        if (candidate && IdentityOf(candidate.Get(), identity, directory) && identity == wanted)
            found = candidate.Release();
    } while (!found && ::FindNextFileA(search, &entry));
    ::FindClose(search);
    return found;
}

}  // namespace

PathStatus ProbePath(const std::string& path)
{
    PathStatus status;
    // Opening with no access right reads the identity without disturbing the writer.
    HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        status.kind = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Error;
        status.error = Win32Message(code);
        return status;
    }
    bool directory = false;
    // When the identity cannot be read, kind keeps its initial Error. The message is taken before
    // CloseHandle, which could replace the last error code.
    if (IdentityOf(handle, status.identity, directory))
        status.kind = directory ? PathKind::Directory : PathKind::File;
    else
        status.error = Win32Message(::GetLastError());
    ::CloseHandle(handle);
    return status;
}

bool CaptureFile::Open(const std::string& path, std::string& error)
{
    Close();
    // Without backup semantics a folder would not open at all, and the failure would be a plain
    // access error; this way it opens and is refused below with a message that fits.
    HANDLE handle = OpenShared(path, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        error = Win32Message(::GetLastError());
        return false;
    }
    bool directory = false;
    if (!IdentityOf(handle, m_identity, directory) || directory) {
        error = directory ? Win32Message(ERROR_DIRECTORY) : Win32Message(::GetLastError());
        ::CloseHandle(handle);
        // IdentityOf has already filled the member when the path is a folder, so it is cleared to
        // leave the object as Close does.
        m_identity = {};
        return false;
    }
    m_handle = handle;
    m_path = path;
    m_open = true;
    return true;
}

void CaptureFile::Close()
{
    // Rest gives up the handle; clearing m_open is what makes this a close and not a pause.
    Rest();
    m_open = false;
    m_identity = {};
}

bool CaptureFile::IsOpen() const
{
    return m_open;
}

// Leaves m_open, m_path and m_identity alone, since Take needs them to find the same file again.
// Calling it twice does nothing more.
void CaptureFile::Rest()
{
    if (m_handle)
        ::CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

// Const because Size and ReadAt are; only the mutable handle changes. It returns at once while a
// handle is held, so the search below costs something only after a Rest.
bool CaptureFile::Take(std::string& error) const
{
    if (m_handle)
        return true;
    Win32Handle named(OpenShared(m_path, 0));
    FileIdentity identity;
    bool directory = false;
    // The name alone proves nothing: after a rename and a new file under the old path, the
    // identities differ and the folder is searched instead.
    if (named && IdentityOf(named.Get(), identity, directory) && identity == m_identity) {
        m_handle = named.Release();
        return true;
    }
    // m_path is not updated when the file turns up under another name, so the next Take after a
    // Rest tries the old path first and searches again.
    m_handle = FindInFolder(FolderOf(m_path), m_identity);
    if (!m_handle)
        error = Win32Message(ERROR_FILE_NOT_FOUND);
    return m_handle != nullptr;
}

bool CaptureFile::Size(std::uint64_t& size, std::string& error) const
{
    LARGE_INTEGER value;
    if (!Take(error))
        return false;
    if (!::GetFileSizeEx(static_cast<HANDLE>(m_handle), &value)) {
        error = Win32Message(::GetLastError());
        return false;
    }
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

long long CaptureFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) const
{
    OVERLAPPED at = {};
    // The position travels in the OVERLAPPED as two halves: offset 0x100000010 becomes Offset 0x10
    // and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // ReadFile counts in a DWORD, so a request is capped at 256 MiB; a caller that wants more must
    // call again.
    const DWORD want = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
    if (!Take(error))
        return -1;
    if (!::ReadFile(static_cast<HANDLE>(m_handle), buffer, want, &got, &at)) {
        const DWORD code = ::GetLastError();
        // A read positioned at or past the end fails with this code, which is reported as 0 bytes,
        // not as an error.
        if (code == ERROR_HANDLE_EOF)
            return 0;
        error = Win32Message(code);
        return -1;
    }
    return got;
}

long long ReadStandardInput(char* buffer, std::size_t count, std::string& error)
{
    DWORD got = 0;
    const DWORD want = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
    if (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, want, &got, nullptr))
        return got;
    const DWORD code = ::GetLastError();
    // The writer of a pipe has closed it: its end.
    if (code == ERROR_BROKEN_PIPE)
        return 0;
    error = Win32Message(code);
    return -1;
}

std::FILE* OpenCaptureStream(const std::string& path)
{
    Win32Handle handle(OpenShared(path, FILE_ATTRIBUTE_NORMAL));
    if (!handle)
        throw IoError(path, Win32Message(::GetLastError()));
    std::FILE* file = StreamOf(handle, "rb");
    if (file == nullptr)
        throw IoError(path, errno);
    return file;
}
