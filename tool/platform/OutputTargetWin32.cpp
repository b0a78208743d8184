#include "tool/platform/OutputTarget.h"

#include "tool/platform/Files.h"
#include "tool/platform/Win32Support.h"

#include <cerrno>

OutputTarget ResolveOutput(const std::string& path)
{
    // No access right asked: what the name is, without opening a device or a pipe for real.
    const Win32Handle handle(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return {OutputKind::Replaced, path};
        throw IoError(path, Win32Message(code));
    }
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK)
        return {OutputKind::Direct, path};
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.Get(), &info))
        throw IoError(path, Win32Message(::GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw IoError(path, EISDIR);
    return {OutputKind::Replaced, path};
}

std::FILE* CreateTemporary(const std::string& temporary, const std::string& name)
{
    // Shared for deletion, so that a Ctrl-C can take the name away while the file is being written.
    Win32Handle handle(::CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        throw IoError(name, Win32Message(::GetLastError()));
    std::FILE* file = StreamOf(handle, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::DeleteFileA(temporary.c_str());
        throw IoError(name, error);
    }
    return file;
}
