// Win32 pieces of the tool: the system's text for an error code, the owner of a kernel handle, and
// a file's handle as a C stream.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

// Without its trailing full stop and line end.
std::string Win32Message(DWORD code);

class Win32Handle {
public:
    Win32Handle() = default;
    explicit Win32Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Win32Handle(Win32Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Win32Handle& operator=(Win32Handle&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    Win32Handle(const Win32Handle&) = delete;
    Win32Handle& operator=(const Win32Handle&) = delete;
    ~Win32Handle() { Reset(); }

    HANDLE Get() const { return m_handle; }
    // Hands the handle over to a new owner.
    HANDLE Release() { return std::exchange(m_handle, nullptr); }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset(HANDLE handle = nullptr)
    {
        if (m_handle)
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// The file's handle as a C stream opened with `mode` ("rb", "wb"), which owns the handle from then
// on; null with errno's reason when it cannot be, the handle then still (or no longer) held by
// `handle` as before.
std::FILE* StreamOf(Win32Handle& handle, const char* mode);
