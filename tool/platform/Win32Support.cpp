/*
 * Gives error codes a one-line text, and moves a handle into a C stream by way of a runtime
 * descriptor.
 */
#include "tool/platform/Win32Support.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

std::string Win32Message(DWORD code)
{
    char text[512];
    // No arguments are supplied, so placeholders in the system's text must stay unexpanded.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                    sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        --length;
    // Reached when the system has no text for the code, or trimming left nothing.
    if (length == 0)
        return "error " + std::to_string(code);
    return std::string(text, length);
}

std::FILE* StreamOf(Win32Handle& handle, const char* mode)
{
    const int flags = std::strchr(mode, 'w') ? _O_BINARY : _O_RDONLY | _O_BINARY;
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), flags);
    if (descriptor < 0)
        return nullptr;
    // The descriptor owns the handle now.
    handle.Release();
    std::FILE* file = ::_fdopen(descriptor, mode);
    if (file == nullptr) {
        // _close also closes the handle and may change errno, which the caller reads.
        const int error = errno;
        ::_close(descriptor);
        errno = error;
    }
    return file;
}
