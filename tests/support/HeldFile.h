// HeldFile: a file held open by a handle of the test, with the sharing it allows others, as another
// program reading a capture would hold it.
#pragma once

#include <windows.h>

#include <string>

class HeldFile
{
public:
    HeldFile(const std::string& path, DWORD share)
        : m_handle(::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr))
    {
    }
    ~HeldFile()
    {
        if (Held())
            ::CloseHandle(m_handle);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};
